#pragma once
// What a .par2 file name says: the blocks a volume announces and the kind of file.
#include <string_view>

namespace vexlo {

// Blocks announced by a volume name: x.vol07+08.par2 -> 8, x.vol00-03.par2 -> 3, others 0.
int VolumeBlockCount(std::string_view path);

enum Par2FileKind { Par2IndexFile = 0, Par2VolumeFile = 1, Par2DataFile = 2 };
// Index file, volume or data file, by the name alone.
Par2FileKind ClassifyPar2Name(std::string_view path);

// The file name part of a path, and its folder with a trailing "/".
std::string_view fileNameOf(std::string_view path);
std::string_view folderOf(std::string_view path);
// The extension (from the last ".") of a file name, or empty.
std::string_view extensionOf(std::string_view name);

}  // namespace vexlo
