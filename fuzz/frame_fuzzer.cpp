// Bytes from a peer, cut into arbitrary reads: the assembler gives every whole frame once, in
// order, and each frame decodes on every channel, unit and separator without fault.

#include "link/FrameAssembler.h"
#include "link/FrameDecoder.h"

#include <cstdint>
#include <cstdlib>

using namespace vora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses the read sizes; the rest is the stream.
    const unsigned cut = data[0];
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    FrameAssembler assembler;
    qsizetype fed = 0;
    qsizetype frames = 0;
    unsigned step = cut;
    while (fed < stream.size()) {
        step = step * 1103515245u + 12345u;
        const qsizetype chunk = std::min<qsizetype>(stream.size() - fed, 1 + (step >> 16) % 64);
        assembler.append(stream.sliced(fed, chunk));
        fed += chunk;
        while (auto words = assembler.next()) {
            const FrameWords expected = frameWords(stream.sliced(frames * kFrameSize, kFrameSize));
            if (*words != expected)
                std::abort();
            if (frameWords(frameBytes(*words)) != *words)
                std::abort();
            for (int channel = 1; channel <= 9; ++channel) {
                const int unit = static_cast<int>((cut + channel) % 5) - 1;
                const QChar separator = (cut & 1) ? QChar(u',') : QChar(u'.');
                const ChannelReading r = decodeChannel(channel, *words, unit, separator);
                if (r.text.size() > 5)
                    std::abort();
            }
            ++frames;
        }
        if (assembler.pending() != fed - frames * kFrameSize)
            std::abort();
    }
    if (frames != stream.size() / kFrameSize)
        std::abort();
    return 0;
}
