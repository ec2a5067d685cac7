// Screen review mode: a key-driven review of a frozen copy of the screen.
#pragma once

// Runs until the user leaves with Esc. Called by the background routine only.
void review_mode();
