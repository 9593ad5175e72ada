// Keeps two of the platform's own threads running until the process ends. Call once, after MFStartup, on the thread
// that started Media Foundation.
//
// This is for Wine 8.0, which now and then faults when a process exits while another of its threads is just ending
// (docs/architecture.md): the process dies of SIGSEGV after all its work is done. Two threads end so as this host
// finishes, and nothing here can wait until they are quite gone: Media Foundation's work queue thread, which
// MFShutdown ends, and the video renderer library's thread, which ends once the last of its samples is released. Kept
// running, they are ended with the process, as every thread that is still waiting then is. It costs nothing else.
#pragma once

namespace example {

void KeepPlatformThreadsUntilExit();

}  // namespace example
