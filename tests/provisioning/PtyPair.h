#pragma once

#include <QByteArray>
#include <QString>

namespace vora::test {

// A pseudo-terminal pair: the test keeps the master side (raw), the program opens the slave side
// by its path as it would a serial port.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return master_ >= 0; }
    QString slavePath() const { return slavePath_; }

    // Bytes the program wrote: reads until `count` bytes are there or `limitMs` has passed.
    QByteArray read(qsizetype count, int limitMs = 3000);
    // Whatever arrives within `waitMs`.
    QByteArray readAvailable(int waitMs = 100);
    // True when nobody holds the slave side open any more.
    bool slaveClosed();
    // Sends bytes to the program's side.
    bool send(const QByteArray& bytes);

private:
    int master_ = -1;
    QString slavePath_;
};

} // namespace vora::test
