#pragma once

// Listens to a present but silent dongle and prints the reader thread's CPU use.
void RunIdleReader(int seconds);
