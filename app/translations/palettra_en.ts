<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>FormatNames</name>
    <message>
        <source>非圧縮  1 bpp</source>
        <translation>1 bpp</translation>
    </message>
    <message>
        <source>非圧縮  4 bpp</source>
        <translation>4 bpp</translation>
    </message>
    <message>
        <source>RLE圧縮  4 bpp</source>
        <translation>4 bpp RLE</translation>
    </message>
    <message>
        <source>非圧縮  8 bpp</source>
        <translation>8 bpp</translation>
    </message>
    <message>
        <source>RLE圧縮  8 bpp</source>
        <translation>8 bpp RLE</translation>
    </message>
    <message>
        <source>非圧縮  24 bpp(True Color)</source>
        <translation>24 bpp (True Color)</translation>
    </message>
    <message>
        <source>未知のﾌｫｰﾏｯﾄ</source>
        <translation>Unknown format</translation>
    </message>
    <message>
        <source>RLE圧縮 4bpp</source>
        <translation>4 bpp RLE</translation>
    </message>
    <message>
        <source>RLE圧縮 8bpp</source>
        <translation>8 bpp RLE</translation>
    </message>
    <message>
        <source>非圧縮 24bpp(True Color)</source>
        <translation>24 bpp (True Color)</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Fine</source>
        <translation>Fine</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>変換後の画像のﾌﾟﾚﾋﾞｭｰ</source>
        <translation>Preview of the converted picture</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>ﾌｧｲﾙの圧縮に失敗したか、圧縮しても圧縮前のﾌｧｲﾙｻｲｽﾞよりも大きくなってしまったために処理を中止しました。</source>
        <translation>Processing was stopped: compressing the file failed, or the compressed file would have been larger than the uncompressed one.</translation>
    </message>
    <message>
        <source>Drag&amp;Dropは１つのファイルだけしか対応していません</source>
        <translation>Drag and drop takes only one file at a time.</translation>
    </message>
    <message>
        <source>ファイルの読込に失敗しました</source>
        <translation>Could not read the file.</translation>
    </message>
    <message>
        <source>ファイルの保存に失敗しました</source>
        <translation>Could not save the file.</translation>
    </message>
    <message>
        <source>画像の変換に失敗しました</source>
        <translation>Could not convert the picture.</translation>
    </message>
    <message>
        <source>クリップボードへのコピーに失敗しました</source>
        <translation>Could not copy the picture to the clipboard.</translation>
    </message>
    <message>
        <source>処理に失敗しました</source>
        <translation>The command failed.</translation>
    </message>
    <message>
        <source>画像が大きすぎるためﾌｧｲﾙの読込を中止しました（%1×%2ﾋﾟｸｾﾙ、上限%3ﾋﾟｸｾﾙ）</source>
        <translation>The picture is too large; reading the file was stopped (%1 × %2 pixels, the limit is %3 pixels).</translation>
    </message>
    <message>
        <source>クリップボードに画像がありません</source>
        <translation>The clipboard holds no picture.</translation>
    </message>
    <message>
        <source>クリップボードの画像の読込に失敗しました</source>
        <translation>Could not read the picture on the clipboard.</translation>
    </message>
    <message>
        <source>画像が大きすぎるためクリップボードの画像の読込を中止しました（%1×%2ﾋﾟｸｾﾙ、上限%3ﾋﾟｸｾﾙ）</source>
        <translation>The picture is too large; reading the clipboard was stopped (%1 × %2 pixels, the limit is %3 pixels).</translation>
    </message>
    <message>
        <source>%1 は既に存在します。
置き換えますか？</source>
        <translation>%1 already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <source>クリップボード</source>
        <translation>Clipboard</translation>
    </message>
    <message>
        <source>Bitmapの変換先ﾌｫｰﾏｯﾄ</source>
        <translation>Target format</translation>
    </message>
    <message>
        <source>減色の方式</source>
        <translation>Method</translation>
    </message>
    <message>
        <source>このﾌｧｲﾙのﾌｫｰﾏｯﾄ</source>
        <translation>Source format</translation>
    </message>
    <message>
        <source>変換後のﾌｧｲﾙをﾌﾟﾚﾋﾞｭｰ</source>
        <translation>Preview the converted picture</translation>
    </message>
    <message>
        <source>変換前の画像</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>変換後の画像</source>
        <translation>Converted</translation>
    </message>
    <message>
        <source>変換先ｸﾞﾗﾌｨｯｸを保存(&amp;S)</source>
        <translation>&amp;Save Result</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>減色中…</source>
        <translation>Busy…</translation>
    </message>
    <message>
        <source>ファイルを開く(&amp;F)</source>
        <translation>Open &amp;File</translation>
    </message>
    <message>
        <source>ファイルを開いた後指定のフォーマットで保存(&amp;S)</source>
        <translation>Open, Convert and &amp;Save</translation>
    </message>
    <message>
        <source>編集(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>貼り付け(&amp;P)</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>コピー(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>変換する画像を指定して下さい</source>
        <translation>Choose the picture to convert</translation>
    </message>
    <message>
        <source>保存するファイルを指定して下さい</source>
        <translation>Choose the file to save to</translation>
    </message>
    <message>
        <source>画像ファイル</source>
        <translation>Picture Files</translation>
    </message>
    <message>
        <source>すべてのファイル(*)</source>
        <translation>All Files(*)</translation>
    </message>
    <message>
        <source>オプション(&amp;O)</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>ディザリング(&amp;D)</source>
        <translation>&amp;Dithering</translation>
    </message>
</context>
</TS>
