// vora-device-sim: stands in for the solar controller on 127.0.0.1. It sends 18-byte measurement
// frames to one client at a time and prints every relay command line it receives.

#include "DeviceServer.h"
#include "FramePattern.h"
#include "platform/Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// Exit code 2 marks bad arguments, apart from 1 for a failed listen.
int fail(const QString& message) {
    std::fprintf(stderr, "vora-device-sim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vora-device-sim"));
    QCoreApplication::setApplicationVersion(vora::programVersion());

    QCommandLineParser parser;
    // The help text is filled from the solar-day constants and the computed daily integrals, so it
    // shows the values the code uses.
    parser.setApplicationDescription(
        QStringLiteral("Simulates the VORA solar controller on 127.0.0.1: sends measurement frames\n"
                       "(nine 16-bit words, high byte first) to one client at a time and prints each\n"
                       "command line the client sends, with a timestamp.\n"
                       "\n"
                       "Pattern solar-day: a sunny day from midnight, one frame per interval of\n"
                       "simulated time. Channel %1 with unit Voltage is the battery voltage, channel %2\n"
                       "with unit Ampere the panels' current (whole amperes). Between 06:00 and 20:00,\n"
                       "with x = pi * (t - 06:00) / 14 h: I = %3 A * sin x, V = %4 V + %5 V * sin x;\n"
                       "at night 0 A and %4 V. Exact integrals over one day:\n"
                       "  energy (V x I): %6 Wh\n"
                       "  charge (I):     %7 Ah\n"
                       "Words 5 and 6 (from 0; no channel reads them) carry the frame's simulated time\n"
                       "of day: minute of the day, millisecond within the minute. Use --interval 1000 for\n"
                       "one frame a second, --speed to run the day faster, --hole to leave a hole.")
            .arg(sim::SolarDay::kVoltageChannel)
            .arg(sim::SolarDay::kCurrentChannel)
            .arg(sim::SolarDay::kPeakAmperes)
            .arg(sim::SolarDay::kNightVolts)
            .arg(sim::SolarDay::kSunVolts)
            .arg(sim::SolarDay::dayWattHours(), 0, 'f', 3)
            .arg(sim::SolarDay::dayAmpereHours(), 0, 'f', 3));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1; 0 picks a free one (default 2000)."),
        QStringLiteral("port"), QStringLiteral("2000"));
    const QCommandLineOption intervalOption(QStringLiteral("interval"),
                                            QStringLiteral("Milliseconds between frames (default 500)."),
                                            QStringLiteral("ms"), QStringLiteral("500"));
    const QCommandLineOption patternOption(
        QStringLiteral("pattern"), QStringLiteral("constant, ramp, sine, solar-day or file (default sine)."),
        QStringLiteral("name"), QStringLiteral("sine"));
    const QCommandLineOption wordsOption(
        QStringLiteral("words"),
        QStringLiteral("Words of the constant pattern: nine numbers 0-65535 separated by commas, or one "
                       "for all (default 1000)."),
        QStringLiteral("list"), QStringLiteral("1000"));
    const QCommandLineOption fileOption(
        QStringLiteral("file"),
        QStringLiteral("Frames of the file pattern, repeated: lines of nine words, or raw 18-byte frames."),
        QStringLiteral("path"));
    const QCommandLineOption speedOption(
        QStringLiteral("speed"),
        QStringLiteral("Simulated time runs this many times faster than real time; frames due meanwhile "
                       "are sent together (default 1)."),
        QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption holeOption(
        QStringLiteral("hole"),
        QStringLiteral("Sends no frame while the simulated time of day is within START seconds after "
                       "midnight and SECONDS later, every simulated day."),
        QStringLiteral("start,seconds"));
    parser.addOptions(
        {portOption, intervalOption, patternOption, wordsOption, fileOption, speedOption, holeOption});
    // Handles --help and --version and ends the program on an unknown option before any value is
    // read.
    parser.process(app);

    bool ok = false;
    // toUInt rejects negative numbers; the upper check keeps the value within a 16-bit port.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        return fail(QStringLiteral("--port wants a number from 0 to 65535"));
    const int interval = parser.value(intervalOption).toInt(&ok);
    if (!ok || interval < 1)
        return fail(QStringLiteral("--interval wants a positive number of milliseconds"));

    const double speed = parser.value(speedOption).toDouble(&ok);
    // The negated range also rejects NaN, which compares false both ways.
    if (!ok || !(speed >= 0.001 && speed <= 1e7))
        return fail(QStringLiteral("--speed wants a factor from 0.001 to 10000000"));
    qint64 holeStart = 0;
    qint64 holeLength = 0;
    if (parser.isSet(holeOption)) {
        // Example: "--hole 3600,600" leaves no frames from 01:00 to 01:10 of each simulated day.
        const QStringList parts = parser.value(holeOption).split(u',');
        bool startOk = false;
        bool lengthOk = false;
        if (parts.size() == 2) {
            holeStart = parts[0].trimmed().toLongLong(&startOk);
            holeLength = parts[1].trimmed().toLongLong(&lengthOk);
        }
        // A value without a comma, or with more than one, leaves both flags false and fails here.
        if (!startOk || !lengthOk || holeStart < 0 || holeStart >= 86400 || holeLength < 1 ||
            holeLength > 86400)
            return fail(QStringLiteral("--hole wants START,SECONDS: a start 0-86399 and a length 1-86400"));
    }

    sim::FramePattern pattern;
    const QString kind = parser.value(patternOption);
    QString error;
    if (kind == QLatin1String("constant")) {
        sim::Words words{};
        if (!sim::parseWords(parser.value(wordsOption), words, error))
            return fail(QStringLiteral("--words: ") + error);
        pattern = sim::FramePattern::constant(words);
    } else if (kind == QLatin1String("ramp")) {
        pattern = sim::FramePattern::ramp();
    } else if (kind == QLatin1String("sine")) {
        // The sine and solar-day patterns take the interval so that a frame number maps to
        // simulated time.
        pattern = sim::FramePattern::sine(interval);
    } else if (kind == QLatin1String("solar-day")) {
        pattern = sim::FramePattern::solarDay(interval);
    } else if (kind == QLatin1String("file")) {
        if (!parser.isSet(fileOption))
            return fail(QStringLiteral("--pattern file needs --file"));
        // fromFile's message already names the file.
        if (!sim::FramePattern::fromFile(parser.value(fileOption), pattern, error))
            return fail(error);
    } else {
        return fail(
            QStringLiteral("unknown pattern '%1' (constant, ramp, sine, solar-day or file)").arg(kind));
    }

    sim::DeviceServer server(pattern, interval);
    // At factor 1 setSpeed is skipped, so the timer keeps the interval set by the constructor.
    if (speed != 1)
        server.setSpeed(speed);
    if (holeLength > 0)
        server.setHole(holeStart * 1000, holeLength * 1000);
    if (!server.listen(static_cast<quint16>(port), error)) {
        std::fprintf(stderr, "vora-device-sim: cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(error));
        return 1;
    }
    // port reports the port actually bound, which tells the user the chosen one when --port 0 was
    // given.
    std::printf("listening on 127.0.0.1:%u\n", server.port());
    std::fflush(stdout);
    // The event loop drives the server's timer and sockets until the process is ended.
    return app.exec();
}
