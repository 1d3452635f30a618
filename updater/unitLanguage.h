#pragma once
// The updater's own texts, from section OvUpdaterLanguage of Language.ini;
// every text has a Korean default. Read once, never written.
#include <QString>

namespace updater {

class TLanguage {
public:
  explicit TLanguage(const QString& AFilePath);

  QString UpdatePre;
  QString UpdateSuf;
  QString Update;           // UpdatePre, CR, UpdateSuf
  QString UpdateBalloonPre;
  QString UpdateBalloonSuf;
  QString UpdateBalloon;    // UpdateBalloonPre, CR LF, UpdateBalloonSuf
  QString NoUpdate;
  QString StepCheckInfo;
  QString StepSelfUpdate;
  QString StepReady;
  QString StepDownload;
  QString StepUpdate;
  QString StepEnd;
  QString StepCancel;
  QString ErrorCurrentInfo;
  QString ErrorRemoteInfoPre;
  QString ErrorRemoteInfoSuf;
  QString ErrorRemoteInfo;  // ErrorRemoteInfoPre, blank, CR LF, ErrorRemoteInfoSuf
  QString ErrorDownloadFail;
  QString BtnCancel;
  QString BtnClose;
  QString BtnUpdate;
  QString PopupOpen;
  QString PopupUpdate;
  QString PopupClose;
};

// The updater's one instance; made and freed by the main block.
extern TLanguage* LanguageTexts;

}  // namespace updater
