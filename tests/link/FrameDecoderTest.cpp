/*
 * Checks the decoding of nine-word frames into channel readings and the reassembly of byte streams
 * into frames. The decoder tests call pure functions directly. They compare the base value, the
 * value in the chosen unit, the five-character text and the meter position against worked rows and
 * hand-traced edge cases. The assembler tests drive `append`, `next`, `pending` and `clear` to
 * show that every whole frame comes out once, in order, however the stream is cut.
 */
#include "link/FrameDecoder.h"
#include "link/FrameAssembler.h"

#include "QtPrinting.h"
#include "WorkedValues.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vora;
using namespace vora::test;

// One table serves both separators: the expected text has its separator swapped in by
// `withSeparator`, so only the decoder's own formatting is under test.
TEST(FrameDecoder, WorkedValuesWithCommaAndPoint) {
    for (const QChar separator : {QChar(u','), QChar(u'.')}) {
        for (const WorkedValue& row : kWorkedValues) {
            // The trace labels any failure with the row and separator, since a single loop covers
            // every channel and unit.
            SCOPED_TRACE(testing::Message() << "channel " << row.channel << " word " << row.word << " unit "
                                            << row.unit << " separator " << char(separator.unicode()));
            const ChannelReading r =
                decodeChannel(row.channel, withWord(row.channel, row.word), row.unit, separator);
            EXPECT_NEAR(double(r.base), double(row.base), row.baseTolerance);
            EXPECT_NEAR(r.display, row.display, row.displayTolerance);
            EXPECT_EQ(r.text, withSeparator(row.text, separator));
            EXPECT_EQ(r.position, row.position);
        }
    }
}

TEST(FrameDecoder, ArithmeticIsExtendedThenSingleAsDescribed) {
    // Channels 1-3: (w + offset) times the count factor, then the unit on the single value.
    const long double base1 = channelBaseValue(1, withWord(1, 549));
    // Word 549 is below 550, so the band offset is 45: (549 + 45) = 594 counts times the count
    // factor, compared exactly in extended precision.
    EXPECT_EQ(base1, 594.0L * 0.0008056640625L);
    // The base is rounded to single, widened back to extended, multiplied by 33 and rounded to
    // single again. Exact equality only holds if the decoder keeps this same order of roundings.
    EXPECT_EQ(channelDisplayValue(1, base1, 1), float(static_cast<long double>(float(base1)) * 33.0L));
    // Channel 4: two products, each rounded to extended.
    const long double product = 1234.0L * 0.0008056640625L;
    // Channel 4 adds no band offset: 1234 is scaled by the count factor, then by 1.03626943, with
    // each product kept in extended.
    EXPECT_EQ(channelBaseValue(4, withWord(4, 1234)), product * 1.03626943L);
    // Channels 6 and 7: the single value divided in extended precision, then rounded to single.
    const long double base6 = channelBaseValue(6, withWord(6, 2200));
    // Word 2200 lies above 550, so the offset is 30: 2230 counts times the factor, less 1.705.
    EXPECT_EQ(base6, 2230.0L * 0.0008056640625L - 1.705L);
    EXPECT_EQ(channelDisplayValue(6, base6, 0), float(static_cast<long double>(float(base6)) / 0.0196L));
    // Channels 5, 8 and 9 show the base rounded to single and ignore the unit.
    const long double base9 = channelBaseValue(9, withWord(9, 4000));
    // Channel 9 with unit 0, and channel 5 with unit 2, both yield just the base rounded to
    // single.
    EXPECT_EQ(channelDisplayValue(9, base9, 0), float(base9));
    EXPECT_EQ(channelDisplayValue(5, base9, 2), float(base9));
}

// Byte i is 0x10 + i, so word i must be byte 2i as its high half and byte 2i+1 as its low half.
// Re-encoding must give back the same bytes.
TEST(FrameDecoder, FrameWordsAreBigEndianPairs) {
    QByteArray bytes(kFrameSize, '\0');
    for (int i = 0; i < kFrameSize; ++i)
        bytes[i] = static_cast<char>(0x10 + i);
    const FrameWords words = frameWords(bytes);
    for (int i = 0; i < kFrameWordCount; ++i)
        EXPECT_EQ(words[i], (0x10 + 2 * i) * 256 + 0x10 + 2 * i + 1);
    EXPECT_EQ(frameBytes(words), bytes);
    // Channels 6 and 8 read word 7, channels 7 and 9 word 8; words 5 and 6 feed no channel.
    const int expected[] = {0, 1, 2, 3, 4, 7, 8, 7, 8};
    for (int channel = 1; channel <= 9; ++channel)
        EXPECT_EQ(channelWordIndex(channel), expected[channel - 1]);
}

// The offset is 45 below 550, exactly 0 at 550 and 30 above, up to the largest word. Counts are
// 549→594, 550→550 and 551→581, so the reading at 550 sits below both neighbours.
TEST(FrameDecoder, BandOffsetDipsAtExactly550) {
    const std::pair<quint16, int> cases[] = {{0, 45},   {549, 45},  {550, 0},
                                             {551, 30}, {4095, 30}, {65535, 30}};
    for (const auto& [word, offset] : cases)
        EXPECT_EQ(bandOffset(word), offset) << word;
    const float below = decodeChannel(1, withWord(1, 549), 1, u'.').display;
    const float at = decodeChannel(1, withWord(1, 550), 1, u'.').display;
    const float above = decodeChannel(1, withWord(1, 551), 1, u'.').display;
    EXPECT_LT(at, below);
    EXPECT_LT(at, above);
}

TEST(FrameDecoder, AllZeroFrame) {
    const FrameWords zero{};
    // Channels 1–3 in unit 1 read 45 × 0.0008056640625 × 33 ≈ 1.1964, which is cut to five
    // characters: "1,196".
    const char* expected[] = {"1,196", "1,196", "1,196", "0", "0", "-85,1", "-8,35", "0", "0"};
    for (int channel = 1; channel <= 9; ++channel)
        EXPECT_EQ(decodeChannel(channel, zero, 1, u',').text, QString::fromLatin1(expected[channel - 1]))
            << "channel " << channel;
}

// Channels 6 and 8 decode the same word through different formulas, so they give different texts.
TEST(FrameDecoder, ChannelsSixAndEightShareWordSeven) {
    FrameWords words{};
    words[7] = 2200;
    EXPECT_EQ(decodeChannel(6, words, 1, u'.').text, "4.675");
    EXPECT_EQ(decodeChannel(8, words, 1, u'.').text, "1.836");
}

// Unit 0 scales and rounds to a whole number, with ties to even and no negative zero. Unit 1
// multiplies by 33, unit 2 yields 0, and the other units shown pass the value through.
TEST(FrameDecoder, ScaleToUnit) {
    struct Case {
        int unit;
        float x;
        float expected;
    };
    const Case cases[] = {
        {0, 0.829833984375f, 42.0f}, // 42.338... rounds down
        {0, 0.0098f, 0.0f},          // 0.500000006 rounds to the single 0.5, a tie: to even
        {0, 0.049f, 2.0f},           // 2.5 ties to even
        {0, 0.0686f, 4.0f},          // 3.5 ties to even
        {0, -0.001f, 0.0f},          // never a negative zero
        {1, 1.0f, 33.0f},
        {1, 0.5f, 16.5f},
        {2, 123.0f, 0.0f},
        {-1, 1.25f, 1.25f},
        {3, -7.5f, -7.5f},
        {11, 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        const float v = ScaleToUnit(c.unit, c.x);
        EXPECT_EQ(v, c.expected) << "unit " << c.unit << " x " << c.x;
        // `signbit` catches a negative zero, which `==` alone would accept as equal to 0.
        EXPECT_FALSE(std::signbit(v) && v == 0) << "negative zero for unit " << c.unit;
    }
    // The Ampere unit is always a whole number.
    for (float x = 0; x < 3.4f; x += 0.0137f)
        EXPECT_EQ(ScaleToUnit(0, x), std::trunc(ScaleToUnit(0, x)));
}

// With unit 2, the display, text and position are all zero, while the base still holds the decoded
// value.
TEST(FrameDecoder, UnitTemperatureShowsZero) {
    const ChannelReading r = decodeChannel(2, withWord(2, 3000), 2, u',');
    EXPECT_EQ(r.display, 0.0f);
    EXPECT_EQ(r.text, "0");
    EXPECT_EQ(r.position, 0);
    EXPECT_GT(r.base, 2.0L); // the base value is not converted
}

// General format gives up to 15 significant digits. It stays in fixed notation from 0.0001 up to
// below 1e15, and otherwise uses E with a bare exponent. Negative zero prints as "0".
TEST(FrameDecoder, GeneralFormat) {
    const std::pair<long double, const char*> cases[] = {
        {0.0L, "0"},
        {-0.0L, "0"},
        {1.0L, "1"},
        {12.5L, "12,5"},
        {-85.25L, "-85,25"},
        {1743.0L, "1743"},
        {0.0001L, "0,0001"},
        {0.00012345L, "0,00012345"},
        {0.00001L, "1E-5"},
        {-2.5e-7L, "-2,5E-7"},
        {123456789012345.0L, "123456789012345"},
        {1e15L, "1E15"},
        {1.5e15L, "1,5E15"},
        {0.1L, "0,1"},
        {2.0L / 3.0L, "0,666666666666667"},
        {99999999999999.5L, "99999999999999,5"},
        {99999999999999.99L, "100000000000000"}, // 15 significant digits
        {999999999999999.9L, "1E15"},            // rounds to 16 integer digits
        {0.000099999999999999999L, "0,0001"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(generalFloatText(value, u','), QString::fromLatin1(text)) << double(value);
    EXPECT_EQ(generalFloatText(12.5L, u'.'), "12.5");
}

// The display text is the general text cut to its first five characters, without rounding. This
// can leave a trailing separator, or only the mantissa of an E form.
TEST(FrameDecoder, DisplayTextKeepsFiveCharacters) {
    const std::pair<float, const char*> cases[] = {
        {1743.17f, "1743,"},                                          // four digits and the separator
        {999.96f, "999,9"},                                           // cut, not rounded
        {123456.7f, "12345"},                                         // only the first five digits
        {100000.0f, "10000"}, {-0.5f, "-0,5"}, {0.0000123f, "1,229"}, // scientific: 1.22999995...E-5
        {42.0f, "42"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(displayText(value, u','), QString::fromLatin1(text)) << value;
    // The largest word on channel 1 in volts lands above 1000.
    EXPECT_EQ(decodeChannel(1, withWord(1, 65535), 1, u'.').text.size(), 5);
    EXPECT_TRUE(decodeChannel(1, withWord(1, 65535), 1, u'.').text.endsWith(u'.'));
}

// Halves round to even, and values beyond the int range clamp to `INT_MAX` or `INT_MIN`.
TEST(FrameDecoder, MeterPositionRoundsHalfToEven) {
    const std::pair<float, int> cases[] = {
        {0.5f, 0},    {1.5f, 2},      {2.5f, 2},        {-0.5f, 0},       {-1.5f, -2},      {-85.14f, -85},
        {15.79f, 16}, {109.67f, 110}, {0.49999997f, 0}, {1e12f, INT_MAX}, {-1e12f, INT_MIN}};
    for (const auto& [value, position] : cases)
        EXPECT_EQ(meterPosition(value), position) << value;
}

// Stream reassembly: each complete frame comes out once, in order; partial frames wait.
TEST(FrameAssembler, ReassemblesFramesFromAnyCut) {
    // Each frame is filled with its own number, so a misaligned frame would show up as `front`
    // differing from `back`.
    QByteArray stream;
    for (quint16 n = 1; n <= 5; ++n) {
        FrameWords w{};
        w.fill(n);
        stream += frameBytes(w);
    }
    // Chunk sizes 17, 18 and 19 straddle one 18-byte frame; 90 delivers all five frames at once.
    for (const int chunk : {1, 5, 17, 18, 19, 36, 90}) {
        SCOPED_TRACE(chunk);
        FrameAssembler assembler;
        std::vector<quint16> seen;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            assembler.append(
                QByteArrayView(stream).sliced(at, std::min<qsizetype>(chunk, stream.size() - at)));
            // All complete frames are drained after each append, so several frames from one chunk
            // are each seen.
            while (auto f = assembler.next()) {
                EXPECT_EQ(f->front(), f->back());
                seen.push_back(f->front());
            }
        }
        EXPECT_EQ(seen, (std::vector<quint16>{1, 2, 3, 4, 5}));
        EXPECT_EQ(assembler.pending(), 0);
    }
}

// Ten bytes make less than a frame, so `next` yields nothing and the bytes stay pending.
TEST(FrameAssembler, PartialFrameWaitsAndClearDropsIt) {
    FrameAssembler assembler;
    assembler.append(QByteArray(10, '\x01'));
    EXPECT_FALSE(assembler.next());
    EXPECT_EQ(assembler.pending(), 10);
    assembler.clear();
    EXPECT_EQ(assembler.pending(), 0);
    // After `clear`, the earlier ten bytes are gone. Exactly one frame of 0x02 bytes comes out,
    // with words 0x0202, and nothing after it.
    assembler.append(QByteArray(18, '\x02'));
    const auto frame = assembler.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->at(0), 0x0202);
    EXPECT_FALSE(assembler.next());
}
