#pragma once
// What a groups window's model asks of its window. The form's host class is
// final and implements every call. Rows are told by index; the model tells
// the row count after every change of a view's rows.
#include "frame/GroupsView.h"

#include <cstdint>
#include <string>

class IGroupsWindowHost {
public:
    virtual ~IGroupsWindowHost() = default;

    // Rows of a view: the count after a change (the view keeps its focus
    // and selection where the rows still exist), and a repaint of some.
    virtual void SetRowCount(TGroupsTab View, int32_t Count) = 0;
    virtual void RedrawRows(TGroupsTab View, int32_t First, int32_t Last) = 0;
    // Focus and selection of a view's rows; -1 when no row is focused.
    virtual int32_t FocusedRow(TGroupsTab View) = 0;
    // Focuses and selects the row (only it) and scrolls it into sight.
    virtual void FocusRow(TGroupsTab View, int32_t Row) = 0;
    virtual bool IsSelected(TGroupsTab View, int32_t Row) = 0;
    virtual void SetSelected(TGroupsTab View, int32_t Row, bool Selected) = 0;
    virtual int32_t SelectedCount(TGroupsTab View) = 0;

    // The view showing changed: its page, the tab buttons, the folder tools
    // (subscribed view only) and the filter panel (all-groups view only).
    virtual void ShowTab(TGroupsTab View) = 0;
    // The filter box is to show this text (emptied when the filter is lifted
    // by the model); Active colours the filter panel.
    virtual void ShowFilter(const std::string& Text, bool Active) = 0;
    // The sort arrow on a view's column (-1: none).
    virtual void SetSortIndicator(TGroupsTab View, int32_t Column, bool Ascending) = 0;
    // "Hide Empty Groups" and "Show subscription folders" check marks.
    virtual void ShowViewOptions(bool HideEmpty, bool ShowFolders) = 0;

    // The status line, already resolved (never empty).
    virtual void ShowStatus(const std::string& Text) = 0;
    // A request holds a connection: both lists show the busy cursor.
    virtual void SetBusyCursor(bool Busy) = 0;
    // The newsrc must be written: the main window's Save Newsrc follows it.
    virtual void NewsrcDirtyChanged(bool Dirty) = 0;

    // The count timer.
    virtual void StartUpdateTimer(int32_t IntervalMs) = 0;
    virtual void StopUpdateTimer() = 0;

    virtual void CopyToClipboard(const std::string& Text) = 0;
    // The window closes (Esc); the close check runs as for any close.
    virtual void CloseWindow() = 0;
};
