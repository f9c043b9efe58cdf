#pragma once
// The converted outputs of one library file in the transcoding folder: the
// regular files named as the transcoder names them ("<id>-<kind>.<ext>", the
// extension of the kind) directly inside the folder's per-format subfolders.
// Symbolic links below the folder are never followed. Any thread.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CTranscodedOutputs {
public:
  struct SOutput {
    std::string subfolder;  // name of the per-format subfolder
    std::string name;       // file name inside it
  };

  struct SOutputFile {
    SOutput output;
    int64_t size = 0;
    int64_t modified = 0;  // Unix time of the last change
  };

  // The extension the transcoder gives outputs of `kind`.
  static std::string_view ExtensionOfKind(int kind);
  // True when `name` is an output name of file `fileId`.
  static bool IsOutputName(std::string_view name, int64_t fileId);
  // Every output (of any file) under `folder` with its size and time.
  static std::vector<SOutputFile> List(const std::string& folder);
  // True when `name` is an output name of any file.
  static bool IsAnyOutputName(std::string_view name);
  // The outputs of `fileId` under `folder`; none when the folder cannot be read.
  static std::vector<SOutput> Find(const std::string& folder, int64_t fileId);
  // The outputs of every file under `folder`.
  static std::vector<SOutput> FindAll(const std::string& folder);
  // True when outputs may be deleted from `folder`: an absolute path that is
  // none of `libraryFolders` and contains none of them.
  static bool IsSafeFolder(const std::string& folder, const std::vector<std::string>& libraryFolders);
  // Deletes one output without following links: 0, or the errno of the
  // failure (ENOENT when it is gone, EISDIR when it is no regular file).
  static int Delete(const std::string& folder, const SOutput& output);
  // Deletes one output, trying again `retries` times `pause` apart while it
  // fails, with the deletion log lines. True when it is deleted or gone.
  static bool DeleteWithRetries(const std::string& folder, const SOutput& output, int retries,
                                std::chrono::milliseconds pause);
};
