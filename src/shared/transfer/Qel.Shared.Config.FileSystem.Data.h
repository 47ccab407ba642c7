#pragma once
// The file-system endpoint: a local or network folder. A relative folder is relative to the
// program's main folder; names of its listing are relative to the endpoint's current folder,
// and downloads, uploads and sizes resolve them against it.

#include "Qel.Shared.Config.TCP.Data.h"

class TConfigFileSystemData final : public TConfigTCPData {
  QEL_CLASS("Qel.Shared.Config.FileSystem.Data", TConfigFileSystemData)

public:
  TConfigFileSystemData(TCreateKey, TFileData* aFile);
  ~TConfigFileSystemData() override;

  TConfigTCPProtocol GetProtocol() const override { return ctpFileSystem; }
  // Enabled and the folder of GetURL exists.
  bool GetConnected() const override;
  bool GetIsRoot() override;
  // The endpoint's folder (Home, made absolute) with the current path, ending in "/".
  QString GetURL() const override;
  // Home as a full folder name: a relative one below the program's main folder.
  QString HomeFolder() const;

  // The base keys, then "LocalPath" of aSection; when missing, the one of the "FTP" section
  // (where files written before kept it), else the download folder.
  bool LoadFromIni(const QString& aSection, TIniFile* aIni) override;
  bool SaveToIni(const QString& aSection, TIniFile* aIni) override;

protected:
  bool ConnectInternal() override;
  bool DisconnectInternal() override { return true; }
  bool GoToDirInternal(const QString&) override { return true; }
  bool GoToDirUpInternal() override { return true; }
  bool GoToRootInternal() override { return true; }
  uint64_t FileSizeInternal(const QString& aFileName) override;
  bool DownloadInternal(const QString& aFileName, TFileData* aFile) override;
  bool UploadInternal(const QString& aName, TFileData* aFile) override;
  bool FilesAndDirectoriesInternal(QStringList& aList) override;
  bool AbortActionInternal() override { return true; }
};
