/*
 * Builds ZIP and gzipped tar archives in memory for tests. The ZIP builder collects items in order
 * and does its work in bytes(), which compresses each one and writes the container's records by
 * hand, so method, mode and entry type are set exactly as asked. Each local header is followed by
 * its data while the central directory grows in a second string, which is appended at the end
 * together with the closing record. The tar side hands its items to libarchive instead.
 */
#include "support/zip_builder.h"

#include <fstream>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>
#include <sys/stat.h>
#include <zlib.h>
#include <zstd.h>

namespace orvel::testing {

namespace {

// ZIP numbers are little-endian, whatever the machine: 0x0800 becomes the bytes 00 08.
void put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

// Low half first, so 0x04034b50 comes out as 50 4b 03 04, the "PK" mark at the start of an entry.
void put32(std::string& out, unsigned long v) {
    put16(out, static_cast<unsigned>(v & 0xffff));
    put16(out, static_cast<unsigned>((v >> 16) & 0xffff));
}

std::string raw_deflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits ask zlib for a bare deflate stream with no header or checksum. ZIP
    // needs that form, as it keeps its own CRC.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The buffer holds the worst case, because the single Z_FINISH call below must complete the
    // stream in one go; anything but Z_STREAM_END is an error.
    std::string out(deflateBound(&stream, data.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string bzip2(const std::string& data) {
    // bzip2 can enlarge its input, by up to 1% plus 600 bytes; 1000 bytes get a buffer of 1610.
    // The call then replaces `size` with the length really used.
    unsigned int size = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
    std::string out(size, '\0');
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                 static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2 compression failed");
    out.resize(size);
    return out;
}

std::string zstd(const std::string& data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    if (ZSTD_isError(size)) throw std::runtime_error(ZSTD_getErrorName(size));
    out.resize(size);
    return out;
}

// Method numbers and the "version needed to extract" that goes with each (APPNOTE 4.4.3, 4.4.5).
unsigned method_code(ZipMethod method) {
    switch (method) {
        case ZipMethod::stored: return 0;
        case ZipMethod::deflate: return 8;
        case ZipMethod::bzip2: return 12;
        case ZipMethod::zstd: return 93;
    }
    return 0;
}

// The value is the format version times ten, so 20 means 2.0 and 63 means 6.3.
unsigned version_needed(ZipMethod method) {
    switch (method) {
        case ZipMethod::stored: return 10;
        case ZipMethod::deflate: return 20;
        case ZipMethod::bzip2: return 46;
        case ZipMethod::zstd: return 63;
    }
    return 20;
}

std::string compress(ZipMethod method, const std::string& data) {
    switch (method) {
        case ZipMethod::stored: return data;
        case ZipMethod::deflate: return raw_deflate(data);
        case ZipMethod::bzip2: return bzip2(data);
        case ZipMethod::zstd: return zstd(data);
    }
    return data;
}

}  // namespace

ZipBuilder& ZipBuilder::add(std::string name, std::string content, ZipMethod method, unsigned mode) {
    // Only the permission bits of `mode` are taken and the file type is set here: 0644 is kept as
    // 0100644. Names are not checked for duplicates, so adding one twice yields two entries.
    items_.push_back({std::move(name), std::move(content), method, S_IFREG | (mode & 07777)});
    return *this;
}

ZipBuilder& ZipBuilder::add_dir(std::string name, unsigned mode) {
    // A ZIP reader recognises a folder by the trailing slash of its name.
    if (name.empty() || name.back() != '/') name.push_back('/');
    items_.push_back({std::move(name), "", ZipMethod::stored, S_IFDIR | (mode & 07777)});
    return *this;
}

ZipBuilder& ZipBuilder::add_symlink(std::string name, std::string target) {
    // A link's target is stored as the entry's content; the type bits in the mode tell a Unix
    // extractor to read it as a link.
    items_.push_back({std::move(name), std::move(target), ZipMethod::stored, S_IFLNK | 0777});
    return *this;
}

std::string ZipBuilder::bytes() const {
    std::string out;
    std::string central;
    // 1 January 2024, 12:00, in MS-DOS form.
    const unsigned dos_time = 12u << 11;
    // Years count from 1980 in the top seven bits, then month and day: 44, 1 and 1 give 0x5821. A
    // fixed date means the same items produce the same headers on every run.
    const unsigned dos_date = ((2024u - 1980u) << 9) | (1u << 5) | 1u;
    for (const auto& item : items_) {
        std::string packed = compress(item.method, item.content);
        // The checksum covers the content before compression, since readers verify what they have
        // unpacked.
        unsigned long crc = crc32(0L, reinterpret_cast<const Bytef*>(item.content.data()),
                                  static_cast<uInt>(item.content.size()));
        // Must be taken before the local header is written: the central directory points at that
        // header's first byte.
        unsigned long offset = out.size();
        unsigned method = method_code(item.method);
        unsigned needed = version_needed(item.method);
        const unsigned flags = 0x0800;  // names are UTF-8

        // The fields from "version needed" to the name length read the same in both headers.
        auto shared_fields = [&](std::string& to) {
            put16(to, needed);
            put16(to, flags);
            put16(to, method);
            put16(to, dos_time);
            put16(to, dos_date);
            put32(to, crc);
            // Packed size comes first, then the unpacked one; they are equal for stored entries.
            put32(to, packed.size());
            put32(to, item.content.size());
            put16(to, static_cast<unsigned>(item.name.size()));
        };
        put32(out, 0x04034b50);
        shared_fields(out);
        put16(out, 0);  // extra
        out += item.name;
        out += packed;

        put32(central, 0x02014b50);
        put16(central, (3u << 8) | 63u);  // made by Unix, so the external attributes carry a mode
        shared_fields(central);
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        // The Unix mode occupies the upper 16 bits: a file with 0100644 gives 0x81A40000, and a
        // folder with 0040755 gives 0x41ED0010 once its MS-DOS bit is added.
        unsigned long external = static_cast<unsigned long>(item.unix_mode) << 16;
        if (S_ISDIR(item.unix_mode)) external |= 0x10;  // the MS-DOS folder bit
        put32(central, external);
        put32(central, offset);
        central += item.name;
    }
    // Read before the directory is appended, as the closing record must state where it begins.
    unsigned long central_offset = out.size();
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count is written twice, for this disk and for the whole archive, which agree because
    // there is just one disk.
    put16(out, static_cast<unsigned>(items_.size()));
    put16(out, static_cast<unsigned>(items_.size()));
    put32(out, central.size());
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

std::filesystem::path ZipBuilder::write(const std::filesystem::path& path) const {
    // A bare file name has no parent, and there is then no folder to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes();
    if (!file) throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::string tar_gz_bytes(const std::vector<TarItem>& items) {
    struct archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    std::string out(1 << 20, '\0');
    // libarchive writes into this fixed buffer and cannot enlarge it, so all sizing happens before
    // its address is handed over. Two items of 100 bytes give 1048576 + 2 * 1124 = 1050824 bytes.
    for (const auto& item : items) out.resize(out.size() + item.content.size() + 1024);
    size_t used = 0;
    if (archive_write_open_memory(writer, out.data(), out.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(writer));
    for (const auto& item : items) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        // A symlink target takes precedence over `is_dir`, and `mode` and `content` are then
        // ignored.
        if (!item.symlink_target.empty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.symlink_target.c_str());
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, item.is_dir ? AE_IFDIR : AE_IFREG);
            archive_entry_set_perm(entry, item.mode);
            // Tar states the size in the header ahead of the data, so it has to be set before the
            // header is written.
            archive_entry_set_size(entry, item.is_dir ? 0 : static_cast<la_int64_t>(item.content.size()));
        }
        archive_write_header(writer, entry);
        if (!item.is_dir && item.symlink_target.empty() && !item.content.empty())
            archive_write_data(writer, item.content.data(), item.content.size());
        archive_entry_free(entry);
    }
    // Closing flushes the gzip stream and the end of the archive, so `used` is final only after it
    // and the buffer is trimmed last.
    archive_write_close(writer);
    archive_write_free(writer);
    out.resize(used);
    return out;
}

}  // namespace orvel::testing
