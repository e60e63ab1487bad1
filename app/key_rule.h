#pragma once

// Whether a numeric entry field takes one typed character: backspace (8), "-", "." and the
// digits, and nothing but backspace once the field's whole text is longer than 5 characters.
// "-12.50" (6) refuses "3" but takes backspace; "-12.5" (5) takes "3".
bool LocalKeyAllowed(char16_t key, int currentLength);
