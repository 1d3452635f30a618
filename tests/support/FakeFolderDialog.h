#pragma once
// A scripted folder dialog: installed for its lifetime, it answers every
// SelectDirectoryEx call with the folder the test queued (empty = cancel)
// and records the call's arguments.
#include "common/selectdir.h"
#include "platform/dialogs/FolderDialog.h"

#include <QString>
#include <deque>
#include <vector>

namespace testsupport {

class TScriptedFolderDialog : public platform::IFolderDialog {
public:
  TScriptedFolderDialog() : FPrevious(SetFolderDialog(this)) {}
  ~TScriptedFolderDialog() override { SetFolderDialog(FPrevious); }
  TScriptedFolderDialog(const TScriptedFolderDialog&) = delete;
  TScriptedFolderDialog& operator=(const TScriptedFolderDialog&) = delete;

  void Pick(const QString& AFolder) { FAnswers.push_back(AFolder); }
  void Cancel() { FAnswers.push_back(QString()); }

  std::vector<platform::TFolderDialogRequest> Requests;
  int Unanswered = 0;

  QString Execute(const platform::TFolderDialogRequest& ARequest) override {
    Requests.push_back(ARequest);
    if (FAnswers.empty()) {
      ++Unanswered;
      return QString();
    }
    const QString answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
  }

private:
  std::deque<QString> FAnswers;
  platform::IFolderDialog* FPrevious;
};

}  // namespace testsupport
