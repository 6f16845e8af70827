#pragma once

// Writes GIF files, still or animated, for the tests and benchmarks of the background: Qt reads GIFs but cannot
// write them. Each frame is mapped to a fixed palette of 216 colours (a 6 x 6 x 6 cube) and compressed with the
// format's own LZW code, so a large picture makes a file of a realistic size. Header only; any thread.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QVector>

#include <cstdint>
#include <vector>

namespace varnix::test {

namespace gifdetail {

    inline int CubeIndex(QRgb colour)
    {
        const auto level = [](int v) { return (v * 5 + 127) / 255; };
        return level(qRed(colour)) * 36 + level(qGreen(colour)) * 6 + level(qBlue(colour));
    }

    // Packs variable-width codes, least significant bit first, into sub-blocks of at most 255 bytes.
    class CodeWriter
    {
    public:
        explicit CodeWriter(QByteArray& out)
            : m_out(out)
        {
        }
        void put(int code, int bits)
        {
            m_bits |= uint32_t(code) << m_count;
            m_count += bits;
            while (m_count >= 8) {
                byte(uint8_t(m_bits & 0xff));
                m_bits >>= 8;
                m_count -= 8;
            }
        }
        void finish()
        {
            if (m_count > 0)
                byte(uint8_t(m_bits & 0xff));
            flushBlock();
            m_out.append(char(0)); // block terminator
        }

    private:
        void byte(uint8_t b)
        {
            m_block[m_blockSize++] = char(b);
            if (m_blockSize == 255)
                flushBlock();
        }
        void flushBlock()
        {
            if (m_blockSize == 0)
                return;
            m_out.append(char(m_blockSize));
            m_out.append(m_block, m_blockSize);
            m_blockSize = 0;
        }
        QByteArray& m_out;
        uint32_t m_bits = 0;
        int m_count = 0;
        char m_block[255] = {};
        int m_blockSize = 0;
    };

    // LZW with a minimum code size of 8 and an open-addressed table that a new generation empties at once.
    inline void Compress(const std::vector<uint8_t>& indices, QByteArray& out)
    {
        constexpr int clearCode = 256;
        constexpr int endCode = 257;
        constexpr int tableSize = 1 << 14;
        struct Slot
        {
            uint32_t generation = 0;
            uint32_t key = 0;
            uint16_t code = 0;
        };
        std::vector<Slot> table(tableSize);
        uint32_t generation = 1;
        CodeWriter writer(out);
        int codeSize = 9;
        int next = endCode + 1;
        writer.put(clearCode, codeSize);
        if (indices.empty()) {
            writer.put(endCode, codeSize);
            writer.finish();
            return;
        }
        int prefix = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            const uint8_t c = indices[i];
            const uint32_t key = (uint32_t(prefix) << 8) | c;
            uint32_t slot = (key * 2654435761u) >> (32 - 14);
            while (table[slot].generation == generation && table[slot].key != key)
                slot = (slot + 1) & (tableSize - 1);
            if (table[slot].generation == generation) {
                prefix = table[slot].code;
                continue;
            }
            writer.put(prefix, codeSize);
            table[slot] = Slot {generation, key, uint16_t(next)};
            if (next >= (1 << codeSize))
                ++codeSize;
            if (++next == 4096) {
                // The table is full: start again, as the decoder will.
                writer.put(clearCode, codeSize);
                ++generation;
                codeSize = 9;
                next = endCode + 1;
            }
            prefix = c;
        }
        writer.put(prefix, codeSize);
        writer.put(endCode, codeSize);
        writer.finish();
    }

    inline void Word(QByteArray& out, int value)
    {
        out.append(char(value & 0xff));
        out.append(char((value >> 8) & 0xff));
    }

} // namespace gifdetail

// The GIF file's bytes: `frames` (all of the first frame's size) shown `delayCs` hundredths of a second each,
// looping for ever when there are several.
inline QByteArray Gif(const QVector<QImage>& frames, int delayCs = 10)
{
    using namespace gifdetail;
    QByteArray out("GIF89a");
    const QSize size = frames.isEmpty() ? QSize(1, 1) : frames.first().size();
    Word(out, size.width());
    Word(out, size.height());
    out.append(char(0xf7)); // global colour table of 256 entries, 8 bits of colour resolution
    out.append(char(0)); // background colour
    out.append(char(0)); // square pixels
    for (int i = 0; i < 256; ++i) {
        const int r = i < 216 ? (i / 36) * 51 : 0;
        const int g = i < 216 ? ((i / 6) % 6) * 51 : 0;
        const int b = i < 216 ? (i % 6) * 51 : 0;
        out.append(char(r));
        out.append(char(g));
        out.append(char(b));
    }
    if (frames.size() > 1) {
        out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
        Word(out, 0); // loop for ever
        out.append(char(0));
    }
    for (const QImage& source : frames) {
        const QImage frame = source.convertToFormat(QImage::Format_RGB32);
        out.append("\x21\xf9\x04", 3); // graphic control: no disposal, the delay
        out.append(char(0));
        Word(out, delayCs);
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2c)); // image descriptor over the whole screen
        Word(out, 0);
        Word(out, 0);
        Word(out, size.width());
        Word(out, size.height());
        out.append(char(0));
        out.append(char(8)); // LZW minimum code size
        std::vector<uint8_t> indices(size_t(size.width()) * size.height());
        size_t at = 0;
        for (int y = 0; y < size.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < size.width(); ++x)
                indices[at++] = uint8_t(CubeIndex(row[x]));
        }
        Compress(indices, out);
    }
    out.append(char(0x3b));
    return out;
}

// Writes the GIF of `frames` to `path`; false when the file cannot be written.
inline bool WriteGif(const QString& path, const QVector<QImage>& frames, int delayCs = 10)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = Gif(frames, delayCs);
    return file.write(bytes) == bytes.size();
}

} // namespace varnix::test
