/*
 * Loads the updater's display texts from one INI section, each key falling back to a built-in
 * Korean default when absent. The composite texts are assembled right after their parts are read,
 * so overriding a part also changes the composite, and the composites have no key of their own.
 * LanguageTexts holds the single shared pointer, null until it is set.
 */
#include "updater/unitLanguage.h"

#include "platform/ini/IniFile.h"

namespace updater {

TLanguage* LanguageTexts = nullptr;

TLanguage::TLanguage(const QString& AFilePath) {
  const platform::IniFile ini(AFilePath);
  const QString s = QStringLiteral("OvUpdaterLanguage");
  // Every read comes from the one section s; the Latin-1 key name passes through unchanged.
  auto read = [&](const char* key, const QString& def) { return ini.ReadString(s, QString::fromLatin1(key), def); };

  UpdatePre = read("UpdatePre", QStringLiteral("업데이트해야 할 항목이 있습니다."));
  UpdateSuf = read("UpdateSuf", QStringLiteral("버튼을 누르면 업데이트가 시작됩니다."));
  // Built from the two values just read, so it must stay after both reads; with the defaults it is
  // the two sentences joined by a carriage return.
  Update = UpdatePre + u'\r' + UpdateSuf;
  UpdateBalloonPre = read("UpdateBalloonPre", QStringLiteral("업데이트해야 할 항목이 있습니다."));
  UpdateBalloonSuf = read("UpdateBalloonSuf", QStringLiteral("클릭하면 업데이트가 시작됩니다."));
  UpdateBalloon = UpdateBalloonPre + QStringLiteral("\r\n") + UpdateBalloonSuf;
  NoUpdate = read("NoUpdate", QStringLiteral("현재 최신버전입니다."));
  StepCheckInfo = read("StepCheckInfo", QStringLiteral("업데이트 정보를 확인하고 있습니다."));
  StepSelfUpdate = read("StepSelfUpdate", QStringLiteral("업데이터를 갱신하고 있습니다."));
  StepReady = read("StepReady", QStringLiteral("업데이트 준비중입니다."));
  // The key is "StepDownLoad", not the field's spelling, so a language file must use that key.
  StepDownload = read("StepDownLoad", QStringLiteral("업데이트 화일을 다운로드 하고 있습니다."));
  StepUpdate = read("StepUpdate", QStringLiteral("업데이트 작업을 진행중입니다."));
  StepEnd = read("StepEnd", QStringLiteral("업데이트를 완료 했습니다."));
  StepCancel = read("StepCancel", QStringLiteral("취소 되었습니다."));
  ErrorCurrentInfo = read("ErrorCurrentInfo", QStringLiteral("설치정보가 없습니다. 다시 설치 하시기 바랍니다."));
  ErrorRemoteInfoPre = read("ErrorRemoteInfoPre", QStringLiteral("인터넷에 연결되어 있지 않거나 알 수 없는 이유로"));
  ErrorRemoteInfoSuf = read("ErrorRemoteInfoSuf", QStringLiteral("업데이트를 할 수 없습니다."));
  // Joined with a blank before CR LF, unlike the other two composites.
  ErrorRemoteInfo = ErrorRemoteInfoPre + QStringLiteral(" \r\n") + ErrorRemoteInfoSuf;
  ErrorDownloadFail = read("ErrorDownloadFail", QStringLiteral("다운로드중에 오류가 발생 했습니다."));
  BtnCancel = read("BtnCancel", QStringLiteral("취소"));
  BtnClose = read("BtnClose", QStringLiteral("닫기"));
  BtnUpdate = read("BtnUpdate", QStringLiteral("업데이트"));
  PopupOpen = read("PopupOpen", QStringLiteral("열기"));
  PopupUpdate = read("PopupUpdate", QStringLiteral("업데이트"));
  PopupClose = read("PopupClose", QStringLiteral("종료"));
}

}  // namespace updater
