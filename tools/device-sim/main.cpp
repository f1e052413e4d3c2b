// vora-device-sim: stands in for the solar controller on 127.0.0.1. It sends 18-byte measurement
// frames to one client at a time and prints every relay command line it receives.

#include "DeviceServer.h"
#include "FramePattern.h"
#include "platform/Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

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
    parser.setApplicationDescription(
        QStringLiteral("Simulates the VORA solar controller on 127.0.0.1: sends measurement frames\n"
                       "(nine 16-bit words, high byte first) to one client at a time and prints each\n"
                       "command line the client sends, with a timestamp."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1; 0 picks a free one (default 2000)."),
        QStringLiteral("port"), QStringLiteral("2000"));
    const QCommandLineOption intervalOption(QStringLiteral("interval"),
                                            QStringLiteral("Milliseconds between frames (default 500)."),
                                            QStringLiteral("ms"), QStringLiteral("500"));
    const QCommandLineOption patternOption(QStringLiteral("pattern"),
                                           QStringLiteral("constant, ramp, sine or file (default sine)."),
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
    parser.addOptions({portOption, intervalOption, patternOption, wordsOption, fileOption});
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        return fail(QStringLiteral("--port wants a number from 0 to 65535"));
    const int interval = parser.value(intervalOption).toInt(&ok);
    if (!ok || interval < 1)
        return fail(QStringLiteral("--interval wants a positive number of milliseconds"));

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
        pattern = sim::FramePattern::sine(interval);
    } else if (kind == QLatin1String("file")) {
        if (!parser.isSet(fileOption))
            return fail(QStringLiteral("--pattern file needs --file"));
        if (!sim::FramePattern::fromFile(parser.value(fileOption), pattern, error))
            return fail(error);
    } else {
        return fail(QStringLiteral("unknown pattern '%1' (constant, ramp, sine or file)").arg(kind));
    }

    sim::DeviceServer server(pattern, interval);
    if (!server.listen(static_cast<quint16>(port), error)) {
        std::fprintf(stderr, "vora-device-sim: cannot listen on 127.0.0.1:%u: %s\n", port, qPrintable(error));
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", server.port());
    std::fflush(stdout);
    return app.exec();
}
