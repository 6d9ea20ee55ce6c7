#pragma once
namespace qvk::printersim {
// printersim decode STREAM [--out DIR]: prints the stream's commands and, with
// --out, writes each panel as a PNG (ink dark on white). Exit code 0, or 1
// for a malformed or empty stream or one that ends without the job's
// closing frame (a cut transfer), 2 for bad arguments or files (a folder
// given as the stream, an output folder that cannot be made or written), each
// said on stderr naming the file.
int DecodeCommand(int argc, char** argv);
}  // namespace qvk::printersim
