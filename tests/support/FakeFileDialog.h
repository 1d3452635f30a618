#pragma once
// A scripted file dialog: it installs itself for its lifetime,
// records every request and answers with what the test queued, as a user
// would (a Save answer gets the default extension and, for an existing file,
// the overwrite question through platform::MessageBox).
#include "platform/dialogs/FileDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <deque>
#include <optional>
#include <vector>

namespace testsupport {

class TScriptedFileDialog : public platform::IFileDialog {
public:
  TScriptedFileDialog() : FPrevious(platform::SetFileDialogService(this)) {}
  ~TScriptedFileDialog() override { platform::SetFileDialogService(FPrevious); }
  TScriptedFileDialog(const TScriptedFileDialog&) = delete;
  TScriptedFileDialog& operator=(const TScriptedFileDialog&) = delete;

  // The user picks AName: a relative name lies in the request's InitialDir.
  // AFilterIndex 0 keeps the request's filter.
  void Pick(const QString& AName, int AFilterIndex = 0) { FAnswers.push_back(TAnswer{AName, AFilterIndex}); }
  void Cancel() { FAnswers.push_back(std::nullopt); }

  // Every run, in order (a No to the overwrite question is not a new run).
  std::vector<platform::TFileDialogRequest> Requests;
  int Unanswered = 0;  // runs that found no queued answer (they cancel)

  platform::TFileDialogResult Run(const platform::TFileDialogRequest& ARequest) override {
    Requests.push_back(ARequest);
    platform::TFileDialogResult result;
    while (true) {
      if (FAnswers.empty()) {
        ++Unanswered;
        return result;
      }
      const std::optional<TAnswer> answer = FAnswers.front();
      FAnswers.pop_front();
      if (!answer) return result;
      QString name = QFileInfo(answer->Name).isAbsolute() ? answer->Name
                                                          : QDir(ARequest.InitialDir).filePath(answer->Name);
      const bool save = ARequest.Kind == platform::TFileDialogKind::Save;
      if (save) name = platform::ApplyDefaultExt(name, ARequest.DefaultExt);
      if (save && ARequest.OverwritePrompt &&
          !platform::ConfirmOverwrite(ARequest.Owner, ARequest.Title, ARequest.OverwriteText, name))
        continue;  // back in the dialog: the next queued answer is the user's next try
      result.Accepted = true;
      result.FileName = name;
      result.FilterIndex = answer->FilterIndex > 0 ? answer->FilterIndex : ARequest.FilterIndex;
      return result;
    }
  }

private:
  struct TAnswer {
    QString Name;
    int FilterIndex;
  };
  std::deque<std::optional<TAnswer>> FAnswers;
  platform::IFileDialog* FPrevious;
};

}  // namespace testsupport
