#pragma once

#include <string>

class QFile;

// Writing files so that a crash or power cut at any moment leaves either the old file or the
// whole new one: written under a temporary name, flushed to the disk, renamed into place.
namespace vp::backoffice {

// Flushes the open file's data to the disk. Throws std::runtime_error naming the file.
void flushToDisk(QFile& file);

// Flushes a folder's entries (a rename, a removal) to the disk; where the system has no such
// step it does nothing.
void flushFolder(const std::string& folder);

// Renames `from` to `to`, replacing `to` in one step, and flushes the folder. Throws
// std::runtime_error naming both files.
void replaceFile(const std::string& from, const std::string& to);

// Writes the text to `path` + ".tmp", flushes it, and replaces `path` with it. Throws
// std::runtime_error; no temporary file stays behind.
void writeFileAtomically(const std::string& path, const std::string& text);

// Removes the file when it exists. Throws std::runtime_error when it stays.
void removeIfPresent(const std::string& path);

} // namespace vp::backoffice
