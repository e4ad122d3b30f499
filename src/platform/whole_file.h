#pragma once

#include <string>
#include <string_view>

namespace zv {

// Replaces the file at `path` with `bytes` so that a reader (or a crash) sees either the old
// contents or the new ones, never a mixture or a truncated file: written to a new file
// beside it, synced, renamed over it, and the folder synced. An existing file keeps its
// permission bits. false with `error` ("Cannot save PATH: reason") on failure, when the
// old file is untouched.
bool ReplaceWholeFile(const std::string& path, std::string_view bytes, std::string& error);

// Creates every missing folder of `folder` owner-only (mode 0700, whatever the umask);
// folders that exist keep their modes. 0, or the errno of the step that failed (ENOTDIR
// when a part of the path is a file).
int MakePrivateFolders(const std::string& folder);

}  // namespace zv
