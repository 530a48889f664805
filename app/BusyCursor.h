// The busy cursor over every window of the program for the lifetime of the
// object, whatever the mouse is over; the previous cursor comes back when
// it ends, also when the work inside raises.
#pragma once

class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};
