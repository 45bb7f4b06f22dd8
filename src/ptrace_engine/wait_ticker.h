// A 100 ms alarm that makes a blocked waitpid return, so that pending counts
// reach the store and interruptions are seen while every tracee sleeps.
#pragma once

void startWaitTicker();
void stopWaitTicker();
