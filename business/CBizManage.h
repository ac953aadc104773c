// Starts Business once per system and stops it at the end: the five worker
// threads, the current-user record, and the frame window as the receiver of
// every library's notices.
#pragma once

#include <windows.h>

class CBizManage {
public:
    // Once per system (the named mutex "pdabiz"); later calls change nothing.
    static void InitModuleBiz(HWND frame);
    // Throws CZrException when a thread's events cannot be created; the
    // threads created before it keep running.
    static void StartThread(HWND frame);
    // Stops (joins) and destroys the threads, then the user record.
    static void StopThread();
    // Stops the threads the first time ("unpdabiz"); each call stops the
    // scanner engine and the device library and tells the frame to exit.
    static void UninitModuleBiz();
};
