#pragma once
namespace qvk::printersim {
// printersim decode STREAM [--out DIR]: prints the stream's commands and, with
// --out, writes each panel as a PNG (ink dark on white). Exit code 0, or 1
// for a malformed stream, 2 for bad arguments or files.
int DecodeCommand(int argc, char** argv);
}  // namespace qvk::printersim
