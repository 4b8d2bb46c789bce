/* A DLL that is not a player component: it exports something else. */
__declspec(dllexport) int kelvo_not_a_component(void) { return 0; }
