// The add-in's ribbon customisation: one group on Excel's Add-ins tab with the
// combo box of the block's variables and six large buttons. Every dynamic
// property and action is bound by name to a callback of IMMConnectExcel; the
// control ids are the ones the controller maps to its commands.
#pragma once

namespace vx {

inline constexpr wchar_t kRibbonDocument[] =
    LR"(<?xml version="1.0" encoding="UTF-8"?>
<customUI xmlns="http://schemas.microsoft.com/office/2006/01/customui" onLoad="OnLoad">
  <ribbon>
    <tabs>
      <tab idMso="TabAddIns">
        <group id="Velmora" label="Velmora" getVisible="GetEnabled">
          <comboBox id="ComboDefVarClick" getItemCount="GetItemCount" getItemLabel="GetItemLabel" getText="GetText" getSupertip="GetSuperTip" onChange="OnChange"/>
          <separator id="separator"/>
          <button id="ButtonDefVarClick" size="large" getLabel="GetButtonLabel" getImage="GetImage" getScreentip="GetScreenTip" getSupertip="GetSuperTip" onAction="ButtonClicked"/>
          <button id="ButtonCancelClick" size="large" getLabel="GetButtonLabel" getImage="GetImage" getScreentip="GetScreenTip" getSupertip="GetSuperTip" onAction="ButtonClicked"/>
          <button id="ButtonDeleteClick" size="large" getLabel="GetButtonLabel" getImage="GetImage" getScreentip="GetScreenTip" getSupertip="GetSuperTip" onAction="ButtonClicked"/>
          <button id="ButtonRefreshClick" size="large" getLabel="GetButtonLabel" getImage="GetImage" getScreentip="GetScreenTip" getSupertip="GetSuperTip" onAction="ButtonClicked"/>
          <button id="ButtonChangedClick" size="large" getLabel="GetButtonLabel" getImage="GetImage" getScreentip="GetScreenTip" getSupertip="GetSuperTip" onAction="ButtonClicked"/>
          <button id="ButtonHelpClick" size="large" getLabel="GetButtonLabel" getImage="GetImage" getScreentip="GetScreenTip" getSupertip="GetSuperTip" onAction="ButtonClicked"/>
        </group>
      </tab>
    </tabs>
  </ribbon>
</customUI>
)";

}  // namespace vx
