/*
 * Fills an applications folder with nine desktop entries, so that a lookup from window class to
 * entry can be checked against known answers. `scrivi` makes the folder and writes the string
 * constants into it, taking the system's mousepad entry instead of `kMousepad` when the copy
 * succeeds. `kFinestre` holds the expected answers, and the id in each row is the name, without
 * suffix, of a file that `scrivi` writes. The mousepad settings, Xfce emulator and uxterm entries
 * have no row: they sit beside the expected ones as near matches.
 */
#pragma once
// The desktop entries of real programs, as their Debian packages install them,
// written into `cartella`/applications for a test's XDG_DATA_DIRS: mousepad's
// copied from the system (the set-up installs it), the others' as shipped, with
// every key the lookup reads. Their window classes, as the programs set them
// under X11, are in `kFinestre`.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace prova_desktop_voci {

// An X11 window's WM_CLASS pair, instance then class, with the entry expected for it. The pointers
// refer to string literals, so a row owns nothing.
struct Finestra {
  const char* istanza;
  const char* classe;
  const char* id;    // the entry's id
  const char* nome;  // its Name
};

// The rows relate class and id in different ways. For kwrite the class is the last part of the id,
// for XTerm it equals the Name while the id has a prefix, and gnome-text-editor is found, apart
// from case, only in its entry's Exec.
inline constexpr Finestra kFinestre[] = {
    {"mousepad", "Mousepad", "org.xfce.mousepad", "Mousepad"},
    {"gedit", "Gedit", "org.gnome.gedit", "gedit"},
    {"gnome-text-editor", "Gnome-text-editor", "org.gnome.TextEditor", "Text Editor"},
    {"kwrite", "kwrite", "org.kde.kwrite", "KWrite"},
    {"xfce4-terminal", "Xfce4-terminal", "xfce4-terminal", "Xfce Terminal"},
    {"xterm", "XTerm", "debian-xterm", "XTerm"},
};

// The action group has its own Name and Exec. A reader that ignored group headers and let the last
// key win would get Mousepad Preferences instead of Mousepad.
inline constexpr const char* kMousepad = R"([Desktop Entry]
Version=1.0
Name=Mousepad
Comment=Simple Text Editor
GenericName=Text Editor
Exec=mousepad %U
Icon=org.xfce.mousepad
Terminal=false
StartupNotify=true
Type=Application
Categories=Utility;TextEditor;GTK;
MimeType=text/plain;
Actions=preferences;

[Desktop Action preferences]
Name=Mousepad Preferences
Exec=mousepad --preferences
)";

// Runs the same program with the same icon as the main entry, so only Name, NoDisplay and the Exec
// argument tell them apart.
inline constexpr const char* kMousepadImpostazioni = R"([Desktop Entry]
Version=1.0
Name=Mousepad Settings
Comment=Customize Mousepad
Exec=mousepad --preferences
Icon=org.xfce.mousepad
Terminal=false
Type=Application
NoDisplay=true
Categories=Settings;DesktopSettings;X-XFCE-SettingsDialog;X-XFCE-PersonalSettings;GTK;
)";

inline constexpr const char* kGedit = R"([Desktop Entry]
Name=gedit
Comment=Edit text files
Exec=gedit %U
Terminal=false
Type=Application
StartupNotify=true
MimeType=text/plain;
Icon=org.gnome.gedit
Categories=GNOME;GTK;Utility;TextEditor;
Actions=new-window;new-document;
Keywords=Text;Editor;Plaintext;Write;gedit;
DBusActivatable=true
X-GNOME-UsesNotifications=true

[Desktop Action new-window]
Name=New Window
Exec=gedit --new-window

[Desktop Action new-document]
Name=New Document
Exec=gedit --new-document
)";

inline constexpr const char* kTextEditor = R"([Desktop Entry]
Name=Text Editor
Comment=View and edit text files
Keywords=text;editor;
Exec=gnome-text-editor %U
Icon=org.gnome.TextEditor
Terminal=false
Type=Application
Categories=GNOME;GTK;Utility;TextEditor;
MimeType=text/plain;
StartupNotify=true
DBusActivatable=true
Actions=new-window;
)";

// The icon is a generic one, so it does not lead back to the program.
inline constexpr const char* kKWrite = R"([Desktop Entry]
Type=Application
Exec=kwrite %U
Icon=accessories-text-editor
Terminal=false
X-DocPath=kwrite/index.html
X-KDE-StartupNotify=true
MimeType=text/plain;
Name=KWrite
GenericName=Text Editor
Categories=Qt;KDE;Utility;TextEditor;
InitialPreference=8
)";

// The icon name, org.xfce.terminal, differs from the id, xfce4-terminal.
inline constexpr const char* kXfceTerminal = R"([Desktop Entry]
Name=Xfce Terminal
Comment=Terminal Emulator
GenericName=Terminal Emulator
Exec=xfce4-terminal
Icon=org.xfce.terminal
Terminal=false
StartupNotify=true
Type=Application
Categories=GTK;System;TerminalEmulator;
Keywords=terminal;command line;shell;console;xfce;
Actions=preferences;

[Desktop Action preferences]
Name=Preferences
Exec=xfce4-terminal --preferences
)";

// Xfce's own entry for the preferred terminal: it starts another program.
inline constexpr const char* kEmulatoreXfce = R"([Desktop Entry]
Version=1.0
Type=Application
Exec=exo-open --launch TerminalEmulator
Icon=org.xfce.terminalemulator
StartupNotify=true
Terminal=false
Categories=Utility;X-XFCE;X-Xfce-Toplevel;
OnlyShowIn=XFCE;
X-AppStream-Ignore=True
Name=Terminal Emulator
Comment=Use the command line
)";

inline constexpr const char* kXTerm = R"([Desktop Entry]
Name=XTerm
GenericName=Terminal
Comment=standard terminal emulator for the X window system
Exec=xterm
Terminal=false
Type=Application
Encoding=UTF-8
Icon=mini.xterm
Categories=System;TerminalEmulator;
Keywords=shell;prompt;command;commandline;cmd;
)";

// Differs from `kXTerm` only in Name, Comment and Exec. Since "uxterm" contains "xterm", a
// substring match could pick this entry for an xterm window.
inline constexpr const char* kUXTerm = R"([Desktop Entry]
Name=UXTerm
GenericName=Terminal
Comment=xterm wrapper for Unicode environments
Exec=uxterm
Terminal=false
Type=Application
Encoding=UTF-8
Icon=mini.xterm
Categories=System;TerminalEmulator;
Keywords=shell;prompt;command;commandline;cmd;
)";

// The folder to put first in XDG_DATA_DIRS.
inline void scrivi(const std::filesystem::path& cartella) {
  const auto app = cartella / "applications";
  std::filesystem::create_directories(app);
  // The id becomes the file name: "debian-xterm" gives applications/debian-xterm.desktop. Opening
  // truncates, so a second run replaces the text.
  auto file = [&](const char* id, const char* testo) { std::ofstream(app / (std::string(id) + ".desktop")) << testo; };
  std::error_code e;
  // With an error code the copy returns false instead of throwing when the system has no such
  // file, and the embedded text is written. Overwriting lets the copy succeed again on a folder
  // already filled.
  if (!std::filesystem::copy_file("/usr/share/applications/org.xfce.mousepad.desktop", app / "org.xfce.mousepad.desktop",
                                  std::filesystem::copy_options::overwrite_existing, e))
    file("org.xfce.mousepad", kMousepad);
  file("org.xfce.mousepad-settings", kMousepadImpostazioni);
  file("org.gnome.gedit", kGedit);
  file("org.gnome.TextEditor", kTextEditor);
  file("org.kde.kwrite", kKWrite);
  file("xfce4-terminal", kXfceTerminal);
  file("xfce4-terminal-emulator", kEmulatoreXfce);
  file("debian-xterm", kXTerm);
  file("debian-uxterm", kUXTerm);
}

}  // namespace prova_desktop_voci
