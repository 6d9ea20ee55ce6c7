#pragma once
// The name of the machine's cache folder of colour tables, under the colour
// directory: the rendering plug-in makes it, the installer's removal takes it
// away with the package.
namespace qvk::driver {

inline constexpr char16_t kColourTableFolderName[] = u"QVK7100 colour tables";

}  // namespace qvk::driver
