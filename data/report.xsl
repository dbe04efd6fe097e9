<?xml version="1.0" encoding="UTF-8"?>
<!--
  The cleanup report as a page. Every label is the text of a child of
  /dorvenreport/resource; every value comes from the report itself, so a
  label the report does not carry renders empty.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>

  <xsl:variable name="label" select="/dorvenreport/resource"/>
  <xsl:variable name="general" select="/dorvenreport/general"/>
  <xsl:variable name="box" select="'border: 1px solid #000000;'"/>

  <xsl:template match="/">
    <html>
      <head>
        <title><xsl:value-of select="$label/header2"/></title>
        <style type="text/css">
          body { font-family: Segoe UI, Tahoma, Arial, sans-serif; font-size: 10pt; margin: 16px; }
          h2 { font-size: 14pt; font-weight: normal; line-height: 1.5; }
          table.box { border-collapse: collapse; margin-bottom: 10px; }
          table.box td { padding: 3px 6px; border-bottom: 1px solid #dddddd; }
          td.name { width: 30%; color: #444444; }
          .section { font-weight: bold; padding-top: 12px; }
          .package { padding-top: 6px; }
          a[href] { color: #a00000; }
        </style>
      </head>
      <body>
        <table border="0" cellpadding="2" cellspacing="2" width="100%" align="center">

          <!-- The heading and the machine. -->
          <xsl:for-each select="/dorvenreport/dcm/primary">
            <tr>
              <td align="center">
                <h2>
                  <xsl:value-of select="$label/header1"/><br/>
                  <xsl:value-of select="$label/header2"/><br/>
                  <span class="time"><xsl:value-of select="$general/time"/></span>
                </h2>
              </td>
            </tr>
            <tr><td class="section"><xsl:value-of select="$label/hwinfo"/></td></tr>
            <tr>
              <td>
                <table class="box" width="100%" style="{$box}">
                  <tr><td class="name"><xsl:value-of select="$label/manufacture"/></td><td class="manufacture"><xsl:value-of select="manufacture"/></td></tr>
                  <tr><td class="name"><xsl:value-of select="$label/OS"/></td><td class="os"><xsl:value-of select="OS"/></td></tr>
                  <tr><td class="name"><xsl:value-of select="$label/OSType"/></td><td class="ostype"><xsl:value-of select="OSType"/></td></tr>
                </table>
              </td>
            </tr>
          </xsl:for-each>

          <!-- The packages found. -->
          <tr><td class="section"><xsl:value-of select="$label/existpkg"/></td></tr>
          <tr>
            <td>
              <table class="box" width="100%" style="{$box}">
                <xsl:for-each select="/dorvenreport/exist/package">
                  <tr><td class="exist"><xsl:value-of select="description"/></td></tr>
                </xsl:for-each>
              </table>
            </td>
          </tr>

          <!-- Downloaded packages (this utility writes none). -->
          <xsl:if test="$general/download = 'true'">
            <tr><td class="section"><xsl:value-of select="$label/download"/></td></tr>
            <xsl:for-each select="/dorvenreport/downloaded/package">
              <tr>
                <td>
                  <xsl:value-of select="description"/>
                  <xsl:text> </xsl:text>
                  <xsl:call-template name="result"/>
                </td>
              </tr>
            </xsl:for-each>
          </xsl:if>

          <!-- Packages installed (this utility only uninstalls). -->
          <xsl:if test="$general/action = 'install'">
            <tr><td class="section"><xsl:value-of select="$label/pkg2inst"/></td></tr>
            <xsl:for-each select="/dorvenreport/install/package">
              <xsl:call-template name="package"/>
            </xsl:for-each>
          </xsl:if>

          <!-- Packages uninstalled, each with its final status. -->
          <xsl:if test="$general/action = 'uninst'">
            <tr><td class="section"><xsl:value-of select="$label/pkg2uninst"/></td></tr>
            <xsl:for-each select="/dorvenreport/uninstall/package">
              <xsl:call-template name="package"/>
            </xsl:for-each>
          </xsl:if>

          <!-- Other devices (this utility writes none). -->
          <tr><td class="section"><a name="otherdev"><xsl:value-of select="$label/otherdev"/></a></td></tr>
          <xsl:for-each select="/dorvenreport/dcm/device">
            <tr><td class="package"><xsl:value-of select="name"/></td></tr>
            <tr>
              <td>
                <table class="box" width="100%" style="{$box}">
                  <xsl:for-each select="manufacture | chipid | vendorid | classcode | revisionid | ssid | ssvid">
                    <xsl:variable name="field" select="local-name()"/>
                    <tr>
                      <td class="name"><xsl:value-of select="$label/*[local-name() = $field]"/></td>
                      <td><xsl:value-of select="."/></td>
                    </tr>
                  </xsl:for-each>
                </table>
              </td>
            </tr>
          </xsl:for-each>

          <!-- Error messages (this utility writes none). -->
          <tr><td class="section"><a name="errmsg"><xsl:value-of select="$label/errmsg"/></a></td></tr>
          <tr>
            <td>
              <table class="box" width="100%" style="{$box}">
                <xsl:for-each select="/dorvenreport/error">
                  <tr><td><xsl:value-of select="msg"/></td></tr>
                </xsl:for-each>
              </table>
            </td>
          </tr>

        </table>
      </body>
    </html>
  </xsl:template>

  <!-- One package: its description, then its status, version and size. -->
  <xsl:template name="package">
    <tr><td class="package"><xsl:value-of select="description"/></td></tr>
    <tr>
      <td>
        <table class="box" width="100%" style="{$box}">
          <tr><td class="name"><xsl:value-of select="$label/finalstatus"/></td><td class="result"><xsl:call-template name="result"/></td></tr>
          <tr><td class="name"><xsl:value-of select="$label/versionofitem"/></td><td class="version"><xsl:value-of select="version"/></td></tr>
          <tr><td class="name"><xsl:value-of select="$label/size"/></td><td class="size"><xsl:value-of select="normalize-space(size)"/><xsl:text> </xsl:text><xsl:value-of select="$label/bytes"/></td></tr>
        </table>
      </td>
    </tr>
  </xsl:template>

  <!-- A result as its label: failures and warnings link to the error messages. -->
  <xsl:template name="result">
    <xsl:choose>
      <xsl:when test="result = 'Fail'"><a href="#errmsg"><xsl:value-of select="$label/fail"/></a></xsl:when>
      <xsl:when test="result = 'Warn'"><a href="#errmsg"><xsl:value-of select="$label/Warn"/></a></xsl:when>
      <xsl:when test="result = 'Succeed'"><xsl:value-of select="$label/succeed"/></xsl:when>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
