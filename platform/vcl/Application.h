#pragma once
// The application object of both programs: the Qt application with the
// class library's habits: an exception escaping an event handler is shown
// in a message box instead of ending the program, the loop ends on
// Terminate(), and closing the last window does not end it by itself.
#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

class QTranslator;
class QWidget;

namespace platform {

// Loads Qt's own Korean texts (file dialogs, message-box buttons) from
// AFolder into AApp, so they match the program's Korean texts. Returns the
// installed translator (owned by AApp), or null when the file is missing.
QTranslator* InstallQtTranslator(QCoreApplication& AApp, const QString& AFolder);
// The folder Qt's own translations are installed in.
QString QtTranslationsFolder();

class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Ends the message loop (the program then tears down in order).
  static void Terminate();
  static void ShowException(const QString& message);
  // SIGTERM, SIGINT and SIGHUP end the loop like a close, so the orderly
  // shutdown (and every settings write) still happens.
  // From the start of main (before the application exists) until
  // EndLoopOnTerminationSignals, those signals wait instead of killing.
  static void HoldTerminationSignals();
  static void EndLoopOnTerminationSignals();
  // Whether one of those signals came: no box may then wait for a click.
  static bool EndedBySignal();
  // The application's loop; an ending asked before it ran ends it at once.
  static int exec();

  QString Title;
  bool ShowMainForm = true;
};

// Message boxes go through one replaceable function so tests can answer them.
constexpr int mbOK = 0, mbOKCancel = 1, mbYesNo = 4;                  // buttons
constexpr int idOK = 1, idCancel = 2, idYes = 6, idNo = 7;              // results
constexpr int mbIconNone = 0, mbIconError = 0x10, mbIconQuestion = 0x20, mbIconWarning = 0x30,
              mbIconInformation = 0x40;                                 // icons

using MessageBoxHandler =
    std::function<int(QWidget* parent, const QString& text, const QString& caption, int flags)>;
int MessageBox(QWidget* parent, const QString& text, const QString& caption, int flags = mbOK);
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);  // returns the previous one

// What a user reads of an error: an EUserError's own text, else a general
// Korean one. Either way the error's English text goes to the log.
QString UserTextOf(const std::exception& AError);

}  // namespace platform
