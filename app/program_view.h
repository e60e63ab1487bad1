#pragma once

class QAction;
class TForm1;

// The program window behind the tools menu's "程序" entry: built at the first trigger over the
// panel's trend history, register image and line, with the panel's own program buttons.
void AttachProgram(TForm1 &form, QAction *action);
