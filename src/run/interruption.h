// SIGINT, SIGTERM and SIGHUP sent to opcensus-run while it counts. They are
// recorded, not acted on in the handler: the engine decides whether to pass
// them on to the program or to detach from it.
#pragma once

struct Interruption {
    int signal = 0;
    bool fromTerminal = false;  // sent by the kernel to the whole foreground group
};

void installInterruptionHandlers();

// Cheap enough for every engine step.
bool interruptionPending();

// Takes the oldest recorded interruption; false when there is none.
bool takeInterruption(Interruption& interruption);

// In a child about to exec the program: the dispositions opcensus-run had
// before it installed its handlers.
void restoreSignalsForProgram();
