#pragma once
// The per-platform path provider: turns relative paths into full paths for the update folder,
// the install package's data and the writable data folder, and opens URLs on the desktop.
#include <memory>
#include <string>

namespace Wexa::Brask {

class PlatformInterface {
 public:
  virtual ~PlatformInterface() = default;

  // The one provider, made for the running platform (and initialised) on first use.
  static PlatformInterface* instance();
  // Forgets the provider so the next use makes it again (a test, or a host that changed its paths).
  static void ResetInstance();

  // "\" turned into "/", then lower-cased (ASCII letters).
  static std::string StandardlizePath(const std::string& path);

  virtual void Init();
  virtual bool IsFileUpdate(const std::string& relativePath);
  virtual std::string GetPath(const std::string& relativePath);
  virtual std::string GetBundlePath(const std::string& relativePath);
  virtual std::string GetWritePath(const std::string& relativePath);
  virtual void OpenUrl(const std::string& url);

  const std::string& updatePath() const { return _upgradePath; }
  const std::string& downloadPath() const { return _downloadPath; }
  const std::string& writeRootPath() const { return _writeRootPath; }
  const std::string& nativePath() const { return _nativePath; }

 protected:
  // Sets the two download paths from the persistent data folder.
  PlatformInterface();
  static bool FileExists(const std::string& path);
  // Opens http/https URLs with the desktop's handler; logs "<who>.OpenUrl: {full} / {message}" on failure.
  static void OpenUrlOnDesktop(const char* who, const std::string& url);

  std::string _upgradePath;
  std::string _downloadPath;
  std::string _writeRootPath;
  std::string _nativePath;

 private:
  static std::unique_ptr<PlatformInterface>& Slot();
};

namespace Android {
class CustomInterface : public PlatformInterface {
 public:
  void Init() override;
  bool IsFileUpdate(const std::string& relativePath) override;
  std::string GetPath(const std::string& relativePath) override;
  std::string GetBundlePath(const std::string& relativePath) override;
  std::string GetWritePath(const std::string& relativePath) override;
  void OpenUrl(const std::string& url) override;
};
}  // namespace Android

namespace iOS {
class CustomInterface : public PlatformInterface {
 public:
  void Init() override;
  bool IsFileUpdate(const std::string& relativePath) override;
  std::string GetPath(const std::string& relativePath) override;
  std::string GetBundlePath(const std::string& relativePath) override;
  std::string GetWritePath(const std::string& relativePath) override;
  void OpenUrl(const std::string& url) override;
  std::string GetNativePath(const std::string& relativePath);
  std::string GetUpdatePath(const std::string& relativePath);
};
}  // namespace iOS

namespace Editor {
class CustomInterface : public PlatformInterface {
 public:
  void Init() override;
  bool IsFileUpdate(const std::string& relativePath) override;
  std::string GetPath(const std::string& relativePath) override;
  std::string GetBundlePath(const std::string& relativePath) override;
  std::string GetWritePath(const std::string& relativePath) override;
  void OpenUrl(const std::string& url) override;

 private:
  std::string _dataPath = "test";
};
}  // namespace Editor

namespace Standalone {
class CustomInterface : public PlatformInterface {
 public:
  void Init() override;
  bool IsFileUpdate(const std::string& relativePath) override;
  std::string GetPath(const std::string& relativePath) override;
  std::string GetBundlePath(const std::string& relativePath) override;
  std::string GetWritePath(const std::string& relativePath) override;
  void OpenUrl(const std::string& url) override;
};
}  // namespace Standalone

}  // namespace Wexa::Brask
