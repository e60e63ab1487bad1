/*
 * Gives the window's event handlers empty bodies, so their events arrive and change nothing here.
 * A program can hold only one definition of each method, so these serve in place of the ones in
 * app/tform1_handlers.cpp, never beside them.
 */
#include "app/tform1.h"

// Handlers whose behaviour belongs to the port box, the poll cycle, the reply decoder, the menu
// refresh and the SET buttons; they are connected to their controls already.

void TForm1::ComboBox2Change() {}
void TForm1::ComboBox3Change() {}
void TForm1::ComboBox7Change() {}
void TForm1::ComboBox8Change() {}
void TForm1::ComboBox4Change() {}
void TForm1::ComboBox5Change() {}
void TForm1::ComboBox6Change() {}
void TForm1::BitBtn7Click() {}
void TForm1::Timer1Timer() {}
// Ticking the box still has an effect through its toggled signal, which build() connects
// separately.
void TForm1::CheckBox2Click() {}
void TForm1::Comm1ReceiveData(QObject *, const uint8_t *, uint16_t, qint64) {}
// The timer still fires every 500 ms and ends here.
void TForm1::Timer2Timer() {}
void TForm1::BitBtn1Click() {}
void TForm1::BitBtn2Click() {}
void TForm1::BitBtn3Click() {}
void TForm1::BitBtn4Click() {}
void TForm1::BitBtn5Click() {}
void TForm1::BitBtn6Click() {}
void TForm1::BitBtn8Click() {}
void TForm1::BitBtn9Click() {}
void TForm1::BitBtn10Click() {}
void TForm1::BitBtn11Click() {}
void TForm1::BitBtn12Click() {}
void TForm1::BitBtn13Click() {}
void TForm1::BitBtn14Click() {}
void TForm1::BitBtn15Click() {}
void TForm1::BitBtn16Click() {}
void TForm1::BitBtn17Click() {}
void TForm1::BitBtn18Click() {}
void TForm1::BitBtn19Click() {}
void TForm1::BitBtn20Click() {}
void TForm1::BitBtn21Click() {}
void TForm1::BitBtn22Click() {}
void TForm1::BitBtn23Click() {}
void TForm1::BitBtn24Click() {}
void TForm1::BitBtn25Click() {}
void TForm1::BitBtn26Click() {}
void TForm1::BitBtn27Click() {}
void TForm1::BitBtn28Click() {}
void TForm1::BitBtn29Click() {}
void TForm1::BitBtn30Click() {}
// build() takes the address of each button handler, so even an empty one must be defined for the
// program to link.
void TForm1::Button1Click() {}
void TForm1::Button2Click() {}
void TForm1::Button3Click() {}
void TForm1::Button4Click() {}
void TForm1::Button5Click() {}
