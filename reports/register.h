#pragma once
// Registers the three reports as windows: "DataReport1" (the student list), "DataReport2"
// (the class report card) and "DataReport3" (the individual report card). Each opens in
// its preview window without waiting and disables nothing.
void registerReports();
