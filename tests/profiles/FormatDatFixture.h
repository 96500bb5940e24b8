/*
 * Builds catalogue text in memory, so that the reader can be tested on small variations of one
 * well-formed input. A BlockSpec holds the parts that tests vary, blockLines turns it into the
 * lines of one Profile block, and formatDat puts such blocks between the Product lines and returns
 * them as UTF-8 bytes. The order and number of lines matter, because the tests expect values and
 * error line numbers by position.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes catalogue blocks in the positional grammar, with switches for the optional lines.
struct BlockSpec {
    int id = 1;
    QString ext = QStringLiteral(".mp4");
    // Left empty, it still writes tag="", so the Profile line keeps its five quoted values.
    QString tag;
    QString icon = QStringLiteral("ICONMP4");
    QString category = QStringLiteral("1");
    QString name = QStringLiteral("MP4 Video");
    QString description = QStringLiteral("Plays everywhere");
    // The two switches are independent: for the empty element alone, set audioEnc to false and
    // audioEncEmpty to true; with both false no line is written.
    bool audioEnc = true;       // "<AudioEnclist>" line
    bool audioEncEmpty = false; // "<AudioEnclist/>" line
    bool videoEnc = true;
    bool videoEncEmpty = false;
    QString width = QStringLiteral("320");
    // Given in thousandths of a frame per second: the tests expect 29970 to be read as 29.97 and
    // 25000 as 25.
    QString frameRate = QStringLiteral("29970");
    QString videoBitrate = QStringLiteral("768000");
    bool encoders = true;
    bool norm = true;
    bool formate = true;
};

inline QStringList blockLines(const BlockSpec& b) {
    QStringList l;
    // The id fills %1 first; the call with four strings then fills %2 to %5 in one pass, so a
    // percent sequence inside one of them is not taken for a placeholder.
    l << QStringLiteral("  <Profile id=\"%1\" ext=\"%2\" tag=\"%3\" icon=\"%4\" category=\"%5\">")
             .arg(b.id)
             .arg(b.ext, b.tag, b.icon, b.category);
    l << QStringLiteral("    <Name>%1</Name>").arg(b.name);
    l << QStringLiteral("    <Kind>video</Kind>");
    l << QStringLiteral("    <Description>%1</Description>").arg(b.description);
    l << QStringLiteral("    <SizeList>320*240,640*480</SizeList>");
    l << QStringLiteral("    <FrameRateList>25 fps,29.97 fps</FrameRateList>");
    l << QStringLiteral("    <VideoBitrateList>768 kbps,1500 kbps</VideoBitrateList>");
    l << QStringLiteral("    <AudioBitrateList>128 kbps</AudioBitrateList>");
    l << QStringLiteral("    <SampleRateList>44100 Hz</SampleRateList>");
    l << QStringLiteral("    <ChannelsList>2 Channels Stereo</ChannelsList>");
    if (b.audioEnc)
        l << QStringLiteral("    <AudioEnclist>aac,mp3</AudioEnclist>");
    if (b.audioEncEmpty)
        l << QStringLiteral("    <AudioEnclist/>");
    if (b.videoEnc)
        l << QStringLiteral("    <VideoEnclist>x264,mpeg4</VideoEnclist>");
    if (b.videoEncEmpty)
        l << QStringLiteral("    <VideoEnclist/>");
    l << QStringLiteral("    <Picture>");
    l << QStringLiteral("      <Width>%1</Width>").arg(b.width);
    l << QStringLiteral("      <Aspect>any</Aspect>");
    l << QStringLiteral("      <Height>240</Height>");
    l << QStringLiteral("      <Video_Bitrate>%1</Video_Bitrate>").arg(b.videoBitrate);
    l << QStringLiteral("      <Frame_Rate>%1</Frame_Rate>").arg(b.frameRate);
    l << QStringLiteral("      <Sample_Rate>44100</Sample_Rate>");
    l << QStringLiteral("      <Audio_Bitrate>128000</Audio_Bitrate>");
    l << QStringLiteral("      <Channels>2</Channels>");
    l << QStringLiteral("      <Interpolation>1</Interpolation>");
    l << QStringLiteral("      <ResizeStyle>2</ResizeStyle>");
    l << QStringLiteral("      <Zoom>3</Zoom>");
    if (b.encoders) {
        l << QStringLiteral("      <AudioEncoder>aac</AudioEncoder>");
        l << QStringLiteral("      <VideoEncoder>x264</VideoEncoder>");
    }
    if (b.norm)
        l << QStringLiteral("      <Norm>1</Norm>");
    if (b.formate)
        l << QStringLiteral("      <Formate>4</Formate>");
    l << QStringLiteral("    </Picture>");
    l << QStringLiteral("  </Profile>");
    return l;
}

inline QByteArray formatDat(const QList<BlockSpec>& blocks, bool terminated = true) {
    QStringList l{QStringLiteral("<Product>")};
    for (const BlockSpec& b : blocks)
        l << blockLines(b);
    if (terminated)
        l << QStringLiteral("</Product>");
    // join writes CRLF between lines but not after the last one, which gets its own here.
    return l.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}
