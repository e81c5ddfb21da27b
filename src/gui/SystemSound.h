// The system sound before a box: the warning sound before error boxes and the Quit question,
// the question sound before the Abort question. On Windows the system's own message sounds;
// elsewhere the toolkit's beep, which is all a desktop offers there.
#pragma once

enum class BeepKind;

void PlaySystemSound(BeepKind kind);
