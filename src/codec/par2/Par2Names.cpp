/*
 * Splits slash-separated paths into folder, name and extension, and reads volume block counts and
 * file kinds from .par2 names alone, without opening any file.
 */
#include "codec/par2/Par2Names.h"

#include "base/Strings.h"

namespace vexlo {

std::string_view fileNameOf(std::string_view path) {
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folderOf(std::string_view path) {
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

std::string_view extensionOf(std::string_view name) {
    name = fileNameOf(name);
    auto dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

int VolumeBlockCount(std::string_view path) {
    std::string_view name = fileNameOf(path);
    if (name.size() < 5) return 0;
    // The last five characters are taken as the .par2 suffix, so "x.vol07+08.par2" leaves the
    // extension ".vol07+08", lower-cased.
    std::string ext = toLower(extensionOf(name.substr(0, name.size() - 5)));
    if (ext.size() < 5 || !startsWith(ext, ".vol")) return 0;
    std::size_t sep = ext.find('-');
    // A '-' is looked for first, then '+'; the digits after it, "08" here, parse to 8, while a
    // parse failure or zero gives 0.
    if (sep == std::string::npos) sep = ext.find('+');
    if (sep == std::string::npos) return 0;
    int n = 0;
    return parseInt(std::string_view(ext).substr(sep + 1), n) && n > 0 ? n : 0;
}

Par2FileKind ClassifyPar2Name(std::string_view path) {
    std::string_view name = fileNameOf(path);
    if (!equalsNoCase(extensionOf(name), ".par2")) return Par2DataFile;
    std::string_view rest = name.substr(0, name.size() - 5);
    if (rest.size() < 5) return Par2IndexFile;
    std::string_view ext = extensionOf(rest);
    // A volume needs ".vol" plus at least three more characters, as in ".vol0+1"; a shorter stem
    // or extension counts as the index file.
    if (ext.size() >= 7 && startsWithNoCase(ext, ".vol")) return Par2VolumeFile;
    return Par2IndexFile;
}

}  // namespace vexlo
