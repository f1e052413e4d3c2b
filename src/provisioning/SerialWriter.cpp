#include "provisioning/SerialWriter.h"

#include "platform/VoraError.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <sys/ioctl.h>
#include <termios.h>

namespace vora {

namespace {

QSerialPort::Parity qtParity(Parity parity) {
    switch (parity) {
    case Parity::None:
        return QSerialPort::NoParity;
    case Parity::Odd:
        return QSerialPort::OddParity;
    case Parity::Even:
        return QSerialPort::EvenParity;
    case Parity::Mark:
        return QSerialPort::MarkParity;
    case Parity::Space:
        return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

bool hardwareFlow(const FlowSettings& flow) {
    return flow.rts == RtsMode::Handshake || flow.ctsOutputFlow;
}

QSerialPort::FlowControl qtFlowControl(const FlowSettings& flow) {
    if (hardwareFlow(flow))
        return QSerialPort::HardwareControl;
    if (flow.xonXoffIn && flow.xonXoffOut)
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

// The errno behind a port error. Qt keeps only its own error kind, so the code is taken from
// errno right after the failing call and checked against that kind.
int systemErrorCode(QSerialPort::SerialPortError error, int capturedErrno) {
    switch (error) {
    case QSerialPort::TimeoutError:
        return ETIMEDOUT;
    case QSerialPort::DeviceNotFoundError:
        return capturedErrno == ENOENT || capturedErrno == ENODEV || capturedErrno == ENXIO ? capturedErrno
                                                                                            : ENOENT;
    case QSerialPort::PermissionError:
        // Also a port locked by another program, where errno tells nothing useful.
        return capturedErrno == EACCES || capturedErrno == EPERM || capturedErrno == EBUSY ? capturedErrno
                                                                                           : EBUSY;
    case QSerialPort::OpenError:
        return EBUSY;
    case QSerialPort::UnsupportedOperationError:
        return capturedErrno != 0 ? capturedErrno : EINVAL;
    default:
        return capturedErrno != 0 ? capturedErrno : EIO;
    }
}

[[noreturn]] void raise(const char* what, int code) {
    throw VoraError(QStringLiteral("%1 (Error: %2)").arg(QLatin1String(what)).arg(code));
}

// Opening also applies the settings. The port refused them when Qt says so or the line-settings
// calls failed (not a terminal, a value it does not take); anything else is the open itself.
bool settingsRefused(QSerialPort::SerialPortError error, int code) {
    return error == QSerialPort::UnsupportedOperationError || code == ENOTTY || code == EINVAL;
}

// XON/XOFF one way only, which QSerialPort cannot express: set the two input flags directly.
bool applyXonXoff(int fd, const FlowSettings& flow) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    const tcflag_t wanted = (flow.xonXoffOut ? IXON : 0) | (flow.xonXoffIn ? IXOFF : 0);
    if ((tio.c_iflag & (IXON | IXOFF)) == wanted)
        return true;
    tio.c_iflag = (tio.c_iflag & ~(IXON | IXOFF)) | wanted;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Lets the driver's transmit queue run empty before the port is closed, within the write time-out.
// A queue that does not empty in time is left to the driver's own close.
void waitForTransmitter(int fd, const QDeadlineTimer& deadline) {
    int queued = 0;
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && !deadline.hasExpired())
        QThread::msleep(2);
}

} // namespace

qint64 writeTimeoutMs(qsizetype byteCount) {
    return 1000 + 100 * static_cast<qint64>(byteCount);
}

void writeToPort(const PortSettings& settings, const QByteArray& bytes) {
    if (settings.port.isEmpty())
        raise("Unable to open com port", ENOENT);
    // 1.5 stop bits exist only with 5 data bits, where the UART's second stop bit is half long.
    if (settings.stopBits == StopBits::OneAndHalf && settings.dataBits != 5)
        raise("SetCommState function failed", EINVAL);
    if (settings.dataBits < 5 || settings.dataBits > 8 || settings.baudRate <= 0)
        raise("SetCommState function failed", EINVAL);

    QSerialPort port;
    port.setPortName(settings.port);
    port.setBaudRate(settings.baudRate);
    port.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits));
    port.setStopBits(settings.stopBits == StopBits::One ? QSerialPort::OneStop : QSerialPort::TwoStop);
    port.setParity(qtParity(settings.parity));
    port.setFlowControl(qtFlowControl(settings.flow));

    errno = 0;
    if (!port.open(QIODevice::WriteOnly)) {
        const int code = systemErrorCode(port.error(), errno);
        raise(settingsRefused(port.error(), code) ? "SetCommState function failed"
                                                  : "Unable to open com port",
              code);
    }
    errno = 0;
    if (!applyXonXoff(static_cast<int>(port.handle()), settings.flow)) {
        const int code = errno != 0 ? errno : EINVAL;
        port.close();
        raise("SetCommState function failed", code);
    }
    // Holding the control lines is best effort: a pseudo-terminal and some adapters refuse it.
    // There is no DTR handshake here; a handshaking DTR is simply raised.
    port.setDataTerminalReady(settings.flow.dtr != DtrMode::Inactive);
    if (settings.flow.rts != RtsMode::Handshake && !hardwareFlow(settings.flow))
        port.setRequestToSend(settings.flow.rts == RtsMode::Active);
    port.clearError();

    const auto failWrite = [&port](int capturedErrno) {
        const int code = systemErrorCode(port.error(), capturedErrno);
        port.close();
        raise("WriteFile function failed", code);
    };
    errno = 0;
    if (port.write(bytes) != bytes.size())
        failWrite(errno);
    const QDeadlineTimer deadline(writeTimeoutMs(bytes.size()));
    while (port.bytesToWrite() > 0) {
        const qint64 left = std::min<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max());
        errno = 0;
        if (!port.waitForBytesWritten(static_cast<int>(left)))
            failWrite(errno);
    }
    waitForTransmitter(static_cast<int>(port.handle()), deadline);
    port.close();
}

} // namespace vora
