/*
 * Unpacks an archive in two passes over the same entry list. Refusal judges the whole list first
 * and answers with a reason, and only an empty answer lets UnpackFirmwarePackage go on to create
 * folders and pass each file entry to WriteEntry. An archive that fails the first pass therefore
 * leaves the disk untouched, while a single file that fails in the second is logged and passed
 * over.
 */
#include "upgrade/firmware/firmware_package.h"

#include <fstream>
#include <system_error>
#include <vector>

#include "vorn/application/log_hook.h"
#include "vorn/zip/entry_name.h"
#include "vorn/zip/zip_archive.h"

namespace app {
namespace upgrade {
namespace firmware {

namespace {

constexpr const char* kLogName = "app::upgrade::firmware::FirmwareUpgrade::Unzip";

// Why the archive as a whole cannot be unpacked; empty when it can.
std::string Refusal(const std::vector<Vorn::Zip::ZipEntry>& entries) {
    if (entries.empty()) {
        return "it holds no entry";
    }
    std::uint64_t total = 0;
    for (const auto& entry : entries) {
        if (!Vorn::Zip::IsNameInside(entry.name)) {
            return "the entry \"" + entry.name + "\" would land outside the firmware folder";
        }
        if (entry.isLink) {
            return "the entry \"" + entry.name + "\" is a link";
        }
        total += entry.size;
        // The entry's own size is tested too, because the 64-bit sum can wrap: a total of 10 plus
        // an entry claiming 2^64 - 5 would come to 5 and look small.
        if (entry.size > kMostUnpackedBytes || total > kMostUnpackedBytes) {
            return "it unpacks to more than " + std::to_string(kMostUnpackedBytes) + " bytes";
        }
    }
    return std::string();
}

void WriteEntry(const Vorn::Zip::ZipArchive& archive, const Vorn::Zip::ZipEntry& entry,
                const std::filesystem::path& target) {
    std::error_code ec;
    const std::filesystem::path partial = target.string() + ".unpacking";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out || !archive.ReadTo(entry, out)) {
            VORN_HOOK_LOG(kLogName, 2) << "cannot write " << target.string() << ", skipped";
            // The stream is closed by hand because the removal runs before its scope ends, and
            // Windows does not delete an open file.
            out.close();
            std::filesystem::remove(partial, ec);
            return;
        }
    }
    // The rename overwrites this call's error code, so the rename alone decides whether the entry
    // failed.
    std::filesystem::remove(target, ec);
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        VORN_HOOK_LOG(kLogName, 2) << "cannot write " << target.string() << ": " << ec.message();
        std::filesystem::remove(partial, ec);
    }
}

}  // namespace

bool UnpackFirmwarePackage(const std::filesystem::path& package) {
    Vorn::Zip::ZipArchive archive;
    if (!archive.Open(package.string())) {
        VORN_HOOK_LOG(kLogName, 2) << package.string() << " does not open as an archive";
        return false;
    }
    const auto entries = archive.Entries();
    const std::string refusal = Refusal(entries);
    if (!refusal.empty()) {
        VORN_HOOK_LOG(kLogName, 2) << package.string() << " refused: " << refusal;
        return false;
    }
    const std::filesystem::path folder = package.parent_path();
    for (const auto& entry : entries) {
        const std::filesystem::path target = folder / entry.name;
        std::error_code ec;
        if (entry.isFolder) {
            // A failure here is not logged; files below a missing folder then fail to open in
            // WriteEntry, which logs them.
            std::filesystem::create_directories(target, ec);
            continue;
        }
        WriteEntry(archive, entry, target);
    }
    return true;
}

}  // namespace firmware
}  // namespace upgrade
}  // namespace app
