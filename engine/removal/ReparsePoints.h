// Junctions and symbolic links on the way to a removal's target or inside it.
//
// A reparse point hands whatever reaches it to another place: a path through one
// names what the link points at, not what the entry's text says (and so escapes the
// protected-location check, which reads text), and a deletion that follows one
// empties a folder the entry never named. Windows' shell removes a junction inside
// a tree as a link, but Wine's follows it (and its RemoveDirectoryW and DeleteFileW
// act on the target), so the removals hand no such path or tree to the platform at all.
#pragma once
#include <string>

namespace ReparsePoints {

// Why removing the file or folder at `path` could take what the entry does not name: a
// folder on its way (below the drive root or share) or the path itself is a reparse
// point, or, for a folder, something inside it is one or cannot be looked into, or it is
// deeper or larger than the look goes (128 folders, 100,000 entries). Empty when there is
// none, also when the path does not exist (the removal then finds nothing).
std::wstring Reason(const std::wstring& path, bool folder);

}  // namespace ReparsePoints
