// The temporary profile the gallery's main window starts on.
#pragma once

#include <filesystem>

namespace rorur::gallery {

// Writes "Zavo.ini", the mailbox files, the Outbox and the address book into `dir`.
void WriteGalleryProfile(const std::filesystem::path& dir);

}  // namespace rorur::gallery
