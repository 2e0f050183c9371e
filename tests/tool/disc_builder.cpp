#include "disc_builder.h"

#include <cstring>
#include <functional>

namespace tool_test {
namespace {

void le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void be32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[3 - i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void both32(std::uint8_t* p, std::uint32_t v) {
    le32(p, v);
    be32(p + 4, v);
}

std::string ucs2(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

std::vector<std::uint8_t> isoRecord(const std::string& name, std::uint32_t extent, std::uint32_t size, bool dir) {
    std::size_t len = 33 + name.size();
    if (len % 2) ++len;
    std::vector<std::uint8_t> r(len, 0);
    r[0] = static_cast<std::uint8_t>(len);
    both32(&r[2], extent);
    both32(&r[10], size);
    r[18] = 101;  // 2001
    r[19] = 3;
    r[20] = 7;
    r[21] = 9;
    r[22] = 5;
    r[23] = 30;
    r[25] = dir ? 2 : 0;
    r[28] = 1;
    r[31] = 1;
    r[32] = static_cast<std::uint8_t>(name.size());
    std::memcpy(&r[33], name.data(), name.size());
    return r;
}

struct IsoLayout {
    std::vector<Block>& blocks;
    std::vector<bool>& form2;
    std::uint32_t alloc(std::size_t n, bool f2 = false) {
        auto at = static_cast<std::uint32_t>(blocks.size());
        for (std::size_t i = 0; i < n; ++i) {
            blocks.emplace_back(2048, 0);
            form2.push_back(f2);
        }
        return at;
    }
};

// Writes the directory tree; gives the root's extent. Directories take one block.
std::uint32_t writeIsoTree(IsoLayout& lay, const DiscNode& dir, std::uint32_t parent, bool joliet) {
    std::uint32_t self = lay.alloc(1);
    std::vector<std::vector<std::uint8_t>> records;
    records.push_back(isoRecord(std::string(1, '\0'), self, 2048, true));
    records.push_back(isoRecord(std::string(1, '\1'), parent == 0 ? self : parent, 2048, true));
    for (const DiscNode& child : dir.children) {
        std::string name = joliet ? ucs2(child.name) : child.name;
        if (child.is_dir) {
            std::uint32_t ext = writeIsoTree(lay, child, self, joliet);
            records.push_back(isoRecord(name, ext, 2048, true));
        } else {
            std::size_t n = (child.data.size() + 2047) / 2048;
            std::uint32_t ext = n ? lay.alloc(n, child.form2) : 0;
            for (std::size_t i = 0; i < child.data.size(); ++i) lay.blocks[ext + i / 2048][i % 2048] = child.data[i];
            records.push_back(isoRecord(name, ext, static_cast<std::uint32_t>(child.data.size()), false));
        }
    }
    std::size_t pos = 0;
    for (const auto& r : records) {
        std::memcpy(lay.blocks[self].data() + pos, r.data(), r.size());
        pos += r.size();
    }
    return self;
}

void volumeDescriptor(Block& b, std::uint8_t type, const std::string& id, std::uint32_t root, bool joliet) {
    b[0] = type;
    std::memcpy(&b[1], "CD001", 5);
    b[6] = 1;
    std::string vid = joliet ? ucs2(id) : id;
    std::memset(&b[40], joliet ? 0 : ' ', 32);
    if (joliet) {
        for (int i = 0; i < 32; i += 2) b[40 + i] = 0, b[41 + i] = ' ';
    }
    std::memcpy(&b[40], vid.data(), std::min<std::size_t>(vid.size(), 32));
    b[128] = 0x00;
    b[129] = 0x08;  // 2048, little-endian
    b[130] = 0x08;
    b[131] = 0x00;
    if (joliet) {
        b[88] = '%';
        b[89] = '/';
        b[90] = 'E';
    }
    auto rec = isoRecord(std::string(1, '\0'), root, 2048, true);
    std::memcpy(&b[156], rec.data(), 34);
}

}  // namespace

void putU32Both(core::Bytes& b, std::size_t at, std::uint32_t v) { both32(&b[at], v); }

BuiltDisc buildIso(const DiscNode& root, bool joliet, const std::string& volume_id) {
    BuiltDisc d;
    IsoLayout lay{d.blocks, d.form2};
    lay.alloc(16);
    std::uint32_t pvd = lay.alloc(1);
    std::uint32_t svd = joliet ? lay.alloc(1) : 0;
    std::uint32_t term = lay.alloc(1);
    std::uint32_t primary_root = writeIsoTree(lay, root, 0, false);
    volumeDescriptor(d.blocks[pvd], 1, volume_id, primary_root, false);
    if (joliet) volumeDescriptor(d.blocks[svd], 2, volume_id, writeIsoTree(lay, root, 0, true), true);
    d.blocks[term][0] = 255;
    std::memcpy(&d.blocks[term][1], "CD001", 5);
    // Pad to at least 33 blocks so that the XDVDFS test reads an ordinary block.
    while (d.blocks.size() < 40) lay.alloc(1);
    return d;
}

BuiltDisc buildXdvdfs(const DiscNode& root) {
    BuiltDisc d;
    IsoLayout lay{d.blocks, d.form2};
    lay.alloc(33);
    std::function<std::pair<std::uint32_t, std::uint32_t>(const DiscNode&)> writeDir = [&](const DiscNode& dir) {
        std::uint32_t self = lay.alloc(1);
        if (dir.children.empty()) return std::pair<std::uint32_t, std::uint32_t>{self, 0};
        // Records in a right-leaning chain keeps the in-order sequence equal to the given order.
        std::vector<std::uint32_t> offsets;
        std::uint32_t pos = 0;
        for (const DiscNode& c : dir.children) {
            offsets.push_back(pos);
            pos += (14 + static_cast<std::uint32_t>(c.name.size()) + 3) / 4 * 4;
        }
        for (std::size_t i = 0; i < dir.children.size(); ++i) {
            const DiscNode& c = dir.children[i];
            std::uint32_t sector = 0, size = 0;
            if (c.is_dir) {
                auto [s, z] = writeDir(c);
                sector = s, size = z;
            } else {
                std::size_t n = (c.data.size() + 2047) / 2048;
                sector = n ? lay.alloc(n) : 0;
                for (std::size_t k = 0; k < c.data.size(); ++k) d.blocks[sector + k / 2048][k % 2048] = c.data[k];
                size = static_cast<std::uint32_t>(c.data.size());
            }
            std::uint8_t* r = d.blocks[self].data() + offsets[i];
            std::uint16_t right = i + 1 < dir.children.size() ? static_cast<std::uint16_t>(offsets[i + 1] / 4) : 0;
            r[0] = r[1] = 0;
            r[2] = static_cast<std::uint8_t>(right);
            r[3] = static_cast<std::uint8_t>(right >> 8);
            le32(r + 4, sector);
            le32(r + 8, size);
            r[12] = c.is_dir ? 0x10 : 0x20;
            r[13] = static_cast<std::uint8_t>(c.name.size());
            std::memcpy(r + 14, c.name.data(), c.name.size());
        }
        return std::pair<std::uint32_t, std::uint32_t>{self, pos};
    };
    auto [root_sector, root_size] = writeDir(root);
    Block& vd = d.blocks[32];
    std::memcpy(vd.data(), "MICROSOFT*XBOX*MEDIA", 20);
    le32(&vd[20], root_sector);
    le32(&vd[24], root_size);
    return d;
}

core::Bytes cookedImage(const BuiltDisc& disc) {
    core::Bytes out;
    for (const Block& b : disc.blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
}

core::Bytes rawImage(const BuiltDisc& disc, bool mode2_form1) {
    static const std::uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    core::Bytes out;
    for (std::size_t i = 0; i < disc.blocks.size(); ++i) {
        std::vector<std::uint8_t> s(2352, 0);
        std::memcpy(s.data(), sync, 12);
        const bool f2 = disc.form2[i];
        s[15] = (mode2_form1 || f2) ? 2 : 1;
        if (s[15] == 1) {
            std::memcpy(&s[16], disc.blocks[i].data(), 2048);
        } else {
            s[18] = s[22] = f2 ? 0x20 : 0x08;
            std::memcpy(&s[24], disc.blocks[i].data(), 2048);
        }
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

core::Bytes mode2Image(const BuiltDisc& disc) {
    core::Bytes out;
    for (std::size_t i = 0; i < disc.blocks.size(); ++i) {
        std::vector<std::uint8_t> s(2336, 0);
        s[2] = s[6] = disc.form2[i] ? 0x20 : 0x08;
        std::memcpy(&s[8], disc.blocks[i].data(), 2048);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

core::Bytes cdiImage(const std::vector<std::vector<CdiTrackSpec>>& sessions, std::uint32_t version) {
    static const std::uint8_t mark[10] = {0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    static const std::uint32_t sizes[] = {2048, 2336, 2352};
    core::Bytes data;
    core::ByteWriter d;
    d.u16(static_cast<std::uint16_t>(sessions.size()));
    for (const auto& session : sessions) {
        d.u16(static_cast<std::uint16_t>(session.size()));
        for (const CdiTrackSpec& t : session) {
            std::uint32_t size = sizes[t.size_code];
            auto length = static_cast<std::uint32_t>(t.sectors.size() / size);
            data.insert(data.end(), static_cast<std::size_t>(t.pregap) * size, 0);
            data.insert(data.end(), t.sectors.begin(), t.sectors.end());
            d.u32(0);
            d.bytes(mark);
            d.bytes(mark);
            d.fill(0, 4);
            d.u8(4);
            d.text("a.cd");
            d.fill(0, 11 + 4 + 4);
            d.u32(0);
            d.fill(0, 2);
            d.u32(t.pregap);
            d.u32(length);
            d.fill(0, 6);
            d.u32(t.mode);
            d.fill(0, 12);
            d.u32(t.start);
            d.u32(t.pregap + length);
            d.fill(0, 16);
            d.u32(t.size_code);
            d.fill(0, 29);
            if (version != 0x80000004) {
                d.fill(0, 5);
                d.u32(0);
            }
        }
        d.fill(0, version == 0x80000004 ? 12 : 13);
    }
    core::Bytes out = data;
    const auto offset = static_cast<std::uint32_t>(out.size());
    const core::Bytes& desc = d.data();
    out.insert(out.end(), desc.begin(), desc.end());
    core::ByteWriter tail;
    tail.u32(version);
    tail.u32(version == 0x80000006 ? static_cast<std::uint32_t>(desc.size() + 8) : offset);
    out.insert(out.end(), tail.data().begin(), tail.data().end());
    return out;
}

}  // namespace tool_test
