/*
 * ta_xserver_launch.h - starting the private X server of print mode without a display,
 * shared by the viewer program and its small launcher (bin/tessform).
 *
 * The launcher starts the server before it runs the program, so the server comes up
 * while the program loads its libraries (the toolkit and what it brings take as long
 * to load as the server takes to start); it hands the started server to the program
 * across exec in one variable, which the program takes and checks before it waits for
 * the server.  Nothing here waits for the server: see TPrivateXServer (ta_display.h).
 */
#ifndef TA_XSERVER_LAUNCH_H
#define TA_XSERVER_LAUNCH_H

#include <sys/types.h>

#include <string>

namespace tessform {

/* A private X server started and not yet known to be ready. */
struct TXServerLaunch {
    pid_t pid = -1;     // the server, a child of this process
    int readyFd = -1;   // the server writes its display number here once it accepts connections
    std::string folder; // the private folder of its authority file
    std::string authFile;
    int lockFd = -1;    // the folder's lock, held while the launch lives (see LaunchXServer)
};

/* The variable that hands a started server from the launcher to the program. */
extern const char kXServerHandoffVariable[];

/* The absolute path of program in the absolute folders of PATH; empty when none. */
std::string FindOnPath(const char *program);

/* LaunchXServer's answer when there is no server program on PATH. */
constexpr int kNoXServerProgram = -1;

/* Starts Xvfb from PATH (absolute folders only), listening on no TCP port, on a display
 * number it picks itself, with an authority file of one fresh cookie in a new private
 * folder of the user's runtime folder.  The server ends when this process dies.  0,
 * kNoXServerProgram, or an errno value; after a failure nothing is left.
 * The folder holds a lock file locked for as long as the process (or the program it
 * becomes, which takes the lock over) lives; a folder whose lock is free belongs to a
 * launch that ended without removing it (killed, crashed), and the next launch of the
 * user removes it first. */
int LaunchXServer(TXServerLaunch *launch);

/* Ends what a launch made: the server is told to end (not waited for), the folder and
 * its authority file removed, the descriptor closed.  Safe on an empty launch. */
void AbandonXServer(TXServerLaunch *launch);

/* The handoff's value for launch (the descriptors must be kept across exec). */
std::string XServerHandoffText(const TXServerLaunch &launch);

/* Takes the handoff out of the environment (call while the process has one thread).
 * true with *launch when it names a pipe, a running child of this process, the lock of
 * the folder and a folder of this user's that a launch made (with its authority file);
 * otherwise false, and nothing named in it is touched. */
bool TakeXServerHandoff(TXServerLaunch *launch);

}  // namespace tessform

#endif
