#pragma once
namespace qvk::printersim {
// printersim decode STREAM [--out DIR]: prints the stream's commands and, with
// --out, writes each card side as the printer lays it down
// ("card<N>_front.png", "card<N>_back.png", colour; card_sides.h) and each
// panel as a PNG (ink dark on white). Exit code 0; 2 for bad arguments (with
// the usage); 1 for a stream that cannot be read (missing, a folder, empty,
// malformed, or ending without the job's closing frame: a cut transfer) or
// an output folder that cannot be made or written, each said on stderr
// naming the file.
int DecodeCommand(int argc, char** argv);
}  // namespace qvk::printersim
