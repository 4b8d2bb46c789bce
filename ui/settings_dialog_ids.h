// Identifiers shared by the dialog's template and its code. Plain defines:
// the resource compiler reads this file too.
#pragma once

#define IDD_KELVO_SETTINGS 131
#define IDC_KELVO_SLIDER 1082
#define IDC_KELVO_LABEL 1080
#define IDC_KELVO_OK 1000
#define IDC_KELVO_ABOUT 1001
