#pragma once
// A file with the immutable attribute for the time of a test: it can be neither deleted nor
// renamed, not even by root. OK() is false where the file system does not offer the attribute.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class TImmutableFile {
public:
  explicit TImmutableFile(const QString& aFileName) : FName(QFile::encodeName(aFileName)) {
    FOK = SetFlag(true);
  }
  ~TImmutableFile() {
    if (FOK)
      SetFlag(false);
  }
  bool OK() const { return FOK; }

private:
  bool SetFlag(bool aOn) {
    const int lFd = open(FName.constData(), O_RDONLY);
    int lFlags = 0;
    bool lResult = lFd >= 0 && ioctl(lFd, FS_IOC_GETFLAGS, &lFlags) == 0;
    lFlags = aOn ? (lFlags | FS_IMMUTABLE_FL) : (lFlags & ~FS_IMMUTABLE_FL);
    lResult = lResult && ioctl(lFd, FS_IOC_SETFLAGS, &lFlags) == 0;
    if (lFd >= 0)
      close(lFd);
    return lResult;
  }
  QByteArray FName;
  bool FOK = false;
};
