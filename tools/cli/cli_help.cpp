// The --help texts of korvin-cli and its subcommands.  doc/man/korvin-cli.1
// says the same at more length; keep the two in step.
#include "tools/cli/cli_args.h"

namespace korvincli {

// Gives the text that --help prints, one page for each command and a general page for kNone.
// RunCommand asks for it before its own switch on the command, so help is shown without loading
// the profile or opening the link, and ends with kExitDone. The pages are string literals, so the
// pointer stays valid for the whole run and nobody frees it. RunCommand passes the page as an
// argument of "%s", not as the format, so a percent sign in a page would be printed as it stands.
// Nothing here is derived from the parser or the commands: a changed option, default or exit
// status has to be changed here by hand.
const char* CommandHelp(Command command) {
    // There is no default case on purpose of use: a compiler that warns about unhandled
    // enumerators then points here when a Command is added without a page.
    switch (command) {
        // The exit statuses listed here are what scripts rely on. They stand for the kExit
        // constants the commands return: ConnectLink gives kExitLink, ReportSaveFailure kExitFile,
        // a declined clear kExitDeclined. Neighbouring literals are joined without a separator, so
        // each line needs its own \n.
        case Command::kNone:
            return "Usage: korvin-cli COMMAND [OPTIONS]\n"
                   "The KORVIN tachometer from scripts and headless machines.\n"
                   "\n"
                   "Commands:\n"
                   "  status              connection, battery, memory counts, backend, device\n"
                   "  record              a live run into a CSV file or onto standard output\n"
                   "  download std|ave    the Standard or Average memory as a CSV file\n"
                   "  sync-clock          set the instrument's clock from this PC's\n"
                   "  clear std|ave       clear one memory of the instrument\n"
                   "  devices             the attached USB devices; which looks like the\n"
                   "                      instrument\n"
                   "\n"
                   "Every command takes --device vvvv:pppp, the instrument's USB id for this\n"
                   "run (default: KORVIN_USB_ID, else the instrument chosen in KORVIN).\n"
                   "\n"
                   "korvin-cli COMMAND --help shows a command's options, --version the\n"
                   "version; man korvin-cli has the whole story.\n"
                   "\n"
                   "Exit status: 0 done, 1 no instrument or the link failed, 2 bad arguments,\n"
                   "3 a file could not be written, 4 clear was not confirmed, 130 interrupted\n"
                   "before anything was recorded.  KORVIN_SIMULATOR=1 runs on the built-in\n"
                   "instrument simulator.\n";
        // The nulls promised here are made in RunStatus: without a connection battery, std_blocks
        // and ave_records are all null, while device is null only when the port named none. The
        // object is printed even when connecting failed, together with a failing exit status, so a
        // script can read both. An interrupt during connecting prints no object.
        case Command::kStatus:
            return "Usage: korvin-cli status [--json] [--device vvvv:pppp]\n"
                   "Connects to the instrument and prints whether it is connected, its\n"
                   "battery, the counts of its Standard and Average memories, the backend\n"
                   "and the device path.\n"
                   "\n"
                   "  --json      one JSON object on a single line instead; what is not\n"
                   "              known (the battery and the counts when not connected, the\n"
                   "              device when none is present) is null\n"
                   "  --device ID the instrument's USB id vvvv:pppp for this run\n";
        // There are two usage forms because --follow takes standard output for its own lines,
        // which makes the CSV file optional; without it -o is needed. The value lists are plain
        // text. Display and measurement intervals depend on each other: with --interval 500, a
        // display of 500 or 1000 fits and 100 does not. The 300 given for --seconds is the
        // built-in default, the same number as kBuiltInTimeLimit in cli_profile_win.cpp; a profile
        // that holds DEF_LIMIT gives its own.
        case Command::kRecord:
            return "Usage: korvin-cli record -o FILE|- [OPTIONS]\n"
                   "       korvin-cli record --follow [-o FILE] [OPTIONS]\n"
                   "Runs a live acquisition, as Start in the USB Mode window does, and writes\n"
                   "the block as a kind 1 CSV file, the same bytes File Save writes.  The run\n"
                   "ends at the time limit, after --samples readings or on Ctrl-C, SIGTERM or\n"
                   "SIGHUP; the instrument is stopped and the file written either way.\n"
                   "\n"
                   "  -o, --output FILE   the CSV file, written when the run ends; - writes\n"
                   "                      the CSV lines to standard output as they arrive\n"
                   "                      (a reading over the range is -----; a missing\n"
                   "                      one has no line, its number left out)\n"
                   "      --follow        one line per displayed sample on standard output:\n"
                   "                      seconds since the first record, figure, unit,\n"
                   "                      time; ----- over the range, gap for a missing\n"
                   "                      reading\n"
                   "      --time FORM     the time of a --follow line: iso (default), local\n"
                   "                      ISO 8601 with the offset from UTC, or epoch,\n"
                   "                      seconds since 1970\n"
                   "      --setting N     measurement setting 0..9 (default 0):\n"
                   "                      0 RPM non-contact, 1 RPM contact, 2 m/min,\n"
                   "                      3 yd/min, 4 ft/min, 5 in/min, 6 length in,\n"
                   "                      7 length ft, 8 length yd, 9 length m\n"
                   "      --interval MS   measurement interval: 50, 100, 500, 1000 or 5000\n"
                   "                      (default 100)\n"
                   "      --display MS    display-refresh interval: 50, 100, 500, 1000, 2000,\n"
                   "                      5000, 10000 or 30000 (default 100; never below the\n"
                   "                      measurement interval)\n"
                   "      --seconds S     time limit in seconds from the trigger, 0 for none\n"
                   "                      (default DEF_LIMIT of the profile, 300)\n"
                   "      --samples N     end the run after N readings (N >= 1); a sample\n"
                   "                      the instrument did not deliver is none\n"
                   "      --trigger X     start recording at the first figure >= X (default 0)\n"
                   "      --upper X       upper alarm limit (default the setting's maximum)\n"
                   "      --lower X       lower alarm limit (default 0)\n"
                   "      --hold MS       the instrument's display hold (default 0)\n"
                   "      --device ID     the instrument's USB id vvvv:pppp for this run\n"
                   "\n"
                   "Figures are in the setting's unit, as the instrument shows them.  On a\n"
                   "terminal a live line on standard error shows the elapsed time, the\n"
                   "records, the last figure and the limit events (without escape codes when\n"
                   "TERM is unset or dumb).\n";
        // Kinds 3 and 4 are the ones WordsOf in cmd_memory.cpp picks as kCsvStdMem and kCsvAveMem.
        // The file is written after the whole memory has been read, so an interrupted or failed
        // download leaves none.
        case Command::kDownload:
            return "Usage: korvin-cli download std|ave -o FILE\n"
                   "Downloads the instrument's Standard memory (std, a kind 3 file) or its\n"
                   "Average memory (ave, a kind 4 file), the same bytes File Save writes in\n"
                   "the memory windows.\n"
                   "\n"
                   "  -o, --output FILE   the CSV file; - writes it to standard output\n"
                   "      --device ID     the instrument's USB id vvvv:pppp for this run\n";
        // The command prints nothing on standard output, and its confirmation goes to standard
        // error only on a terminal. A script has to go by the exit status.
        case Command::kSyncClock:
            return "Usage: korvin-cli sync-clock\n"
                   "Sets the instrument's clock to this PC's local time, as Time Synchronize\n"
                   "in the main window does.\n"
                   "\n"
                   "  --device ID   the instrument's USB id vvvv:pppp for this run\n";
        // RunClear takes exactly y, Y, yes and YES; "Yes" or the end of the input declines with
        // status 4. The refusal without a terminal is a different case: it counts as a bad
        // argument and ends with status 2, before anything is asked.
        case Command::kClear:
            return "Usage: korvin-cli clear std|ave [--yes]\n"
                   "Clears the instrument's Standard memory (std) or Average memory (ave).\n"
                   "Without --yes it asks on the terminal first, and refuses when standard\n"
                   "input is not a terminal.  Any answer but y or yes clears nothing and\n"
                   "exits with status 4.\n"
                   "\n"
                   "  -y, --yes       clear without asking\n"
                   "      --device ID the instrument's USB id vvvv:pppp for this run\n";
        // Here --device selects nothing to talk to. It sets KORVIN_USB_ID for the command, and
        // RunDevices then asks ChosenUsbId which entry to mark.
        case Command::kDevices:
            return "Usage: korvin-cli devices [--json]\n"
                   "Lists the attached USB devices as lsusb does (id, manufacturer and\n"
                   "product, bus, device and port), marking the ones that look like the\n"
                   "instrument (a vendor-specific interface 0 whose first two pipes are bulk\n"
                   "or interrupt IN), the chosen one and those this user may not open.\n"
                   "Sends nothing to any device.\n"
                   "\n"
                   "  --json      one JSON object on a single line instead\n"
                   "  --device ID mark this id (vvvv:pppp) as the chosen instrument\n";
    }
    // Reached only by a value that is none of the enumerators. The empty string keeps the result
    // printable with "%s", which a null pointer would not be.
    return "";
}

}  // namespace korvincli
