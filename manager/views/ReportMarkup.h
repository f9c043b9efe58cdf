#pragma once
// The one converter from the report markup the item captions are written in
// (StackPanel, TextBlock, Run, Bold, Italic, LineBreak, ScrollViewer, Grid,
// InlineUIContainer, Image, Hyperlink (its Tag the link's href) and their Padding, Foreground, FontSize,
// FontWeight, HorizontalAlignment, ToolTip, Visibility and MouseLeftButtonDown
// attributes) to Qt rich text. Every TextBlock becomes one paragraph (one
// block of a QTextDocument, in order); text is escaped again on the way out,
// so a value escaped into the markup shows literally. Any thread.
#include <QString>

struct CRichText {
  QString html;
  QString toolTip;           // the first ToolTip attribute, decoded
  int toggleBlock = -1;      // the paragraph whose click shows or hides the next one
  bool hasCollapsed = false; // a paragraph is collapsed (shown only when asked)
  int maxHeight = 0;         // a ScrollViewer's Height; 0 none
  bool ok = true;            // false: the markup was not well formed (its text is kept)
};

// Images name "res://NAME"; the document that shows the text supplies them.
// `showCollapsed`: paragraphs marked Visibility='Collapsed' are shown.
CRichText ConvertMarkup(const QString& markup, bool showCollapsed);
