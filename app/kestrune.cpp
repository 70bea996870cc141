// The program entry: starts the units, makes the application object and the
// main window, runs the message loop, and stops everything in reverse order
// when the loop ends (the main window was closed).
//
// SIGTERM, SIGINT and SIGHUP end the program as closing its window does
// (platform/classes/MainLoopSignals.h): what it changed is put back, and it
// then ends by that signal.
//
// The program shows a window, so it needs a graphical desktop. Without one
// (no display variable, or a display that cannot be opened) it says so in
// one line and ends with status 1, instead of the toolkit's own abort. Where
// the toolkit could not open the display, its own reason follows that line.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/AboutForm.h"
#include "app/MainForm.h"
#include "app/ProgramUnits.h"
#include "app/ProgramVersion.h"
#include "platform/classes/MainLoop.h"
#include "platform/classes/MainLoopSignals.h"
#include "platform/classes/Units.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ToolkitMessages.h"
#include "platform/win/Libraries.h"

namespace {

// The variable's value, or empty when it is not set.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Says in one line that the program needs a graphical desktop, and why, then
// gives the toolkit's own reason, if any, each of its lines indented under
// that one (blank ones left out), and ends the program with status 1. Runs
// before the window exists (nothing to save), also from inside the toolkit's
// failed start, which must not go on.
[[noreturn]] void NoDesktop(const std::string& why, const std::string& toolkitReason = {}) {
  std::string text =
      "kestrune : il faut un bureau graphique pour afficher la fenêtre : " + why + "\n";
  std::size_t start = 0;
  while (start < toolkitReason.size()) {
    std::size_t end = toolkitReason.find('\n', start);
    if (end == std::string::npos)
      end = toolkitReason.size();
    const std::string line = toolkitReason.substr(start, end - start);
    if (line.find_first_not_of(" \t\r") != std::string::npos)
      text += "  " + line + "\n";
    start = end + 1;
  }
  // Whole, also to an error output that does not block and is full for now.
  kestrune::WriteToErrorOutput(text);
  std::_Exit(1);
}

// Why the display named by the environment could not be opened.
std::string DisplayNotOpened() {
  if (const std::string platform = Variable("QT_QPA_PLATFORM"); !platform.empty())
    return "la plateforme graphique QT_QPA_PLATFORM=\"" + platform + "\" ne démarre pas";
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"})
    if (const std::string display = Variable(name); !display.empty())
      return std::string("l'affichage ") + name + "=\"" + display + "\" ne peut pas être ouvert";
  return "aucun affichage ne peut être ouvert";
}

// Ends the program when the environment names no display (and no other
// platform for the toolkit).
void RequireDesktop() {
  if (Variable("DISPLAY").empty() && Variable("WAYLAND_DISPLAY").empty() &&
      Variable("QT_QPA_PLATFORM").empty())
    NoDesktop("la variable d'affichage (DISPLAY ou WAYLAND_DISPLAY) n'est pas définie");
}

// Starts the program's units, the windowing layer among them; ends the
// program when it cannot open the display.
void StartUnitsOnTheDesktop() {
  kestrune::RunHoldingToolkitMessages(
      [] {
        kestrune::InstallExecutableVersionInfo(&ProgramVersionInfo());
        StartProgramUnits();
      },
      [](const std::string& toolkitReason) { NoDesktop(DisplayNotOpened(), toolkitReason); });
}

// Asked by a signal to end: closes the main window as its close box does.
// Before the window is made (start-up), the loop ends as soon as it runs;
// once it has ended, there is nothing left to ask.
void EndAsAsked() {
  if (Application == nullptr || Application->Terminated())
    return;
  if (TForm* form = Application->MainForm())
    form->Close();
  else
    Application->Terminate();
}

}  // namespace

int main() {
  RequireDesktop();
  int status = 0;
  int endedBy = 0;  // the signal that asked the program to end, if one did
  try {
    StartUnitsOnTheDesktop();
    kestrune::EndOnSignals signals(EndAsAsked);
    // The installed desktop entry and the themed icon it names.
    Application->SetDesktopIdentity(KESTRUNE_DESKTOP_ENTRY, KESTRUNE_ICON_NAME);
    Application->CreateForm(fmMain);
    Application->CreateForm(fmAbout);  // made, never shown
    Application->Run();
    // The window and its components go while every unit still runs: the
    // graph's pins need the pin framework, the meter its notification window,
    // the about box's controls the support units (its scrolling text's
    // thread ends here).
    FreeAndNil(fmAbout);
    FreeAndNil(fmMain);
    endedBy = signals.Caught();
  } catch (...) {
    // Start-up itself failed (an exception during the loop went to the
    // central handler instead): nothing runs, so say why and fail.
    std::fprintf(stderr, "kestrune: %s\n",
                 kestrune::ExceptionText(std::current_exception()).c_str());
    status = 1;
  }
  FinalizeUnits();
  fmMain = nullptr;  // freed with the application's forms when start-up failed
  fmAbout = nullptr;
  kestrune::EndBySignal(endedBy);
  return status;
}
